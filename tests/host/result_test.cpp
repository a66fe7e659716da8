#include "host/core/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A text value and a reason are both strings: neither may pass for the other.
TEST(Result, ATextValueAndAReasonStayApart) {
    const host::Result<std::string> value = std::string("no ETX");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "no ETX");
    EXPECT_EQ(value.reason(), "");

    const auto failed = host::Result<std::string>::failure("no ETX");
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.reason(), "no ETX");

    // An empty text is still a value.
    EXPECT_TRUE(host::Result<std::string>(std::string()));
}

// What failed stays failed even when nobody said why.
TEST(Result, AFailureWithoutAReasonIsStillAFailure) {
    EXPECT_FALSE(host::Result<int>::failure(""));
    EXPECT_FALSE(host::Result<void>::failure(""));
    EXPECT_TRUE(host::Result<void>());
    EXPECT_EQ(host::Result<void>::failure("the disk is full").reason(), "the disk is full");
}

struct Base {
    virtual ~Base() = default;
    virtual int n() const { return 1; }
};
struct Derived : Base {
    int n() const override { return 2; }
};

// An owner of a derived object is taken as the owner of its base, and moved out whole.
TEST(Result, AMoveOnlyValueIsTakenOut) {
    host::Result<std::unique_ptr<Base>> r = std::make_unique<Derived>();
    ASSERT_TRUE(r);
    const std::unique_ptr<Base> taken = *std::move(r);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->n(), 2);
}

}  // namespace
