#pragma once
// A value, or the reason there is none: what the orbit readers return for data from outside,
// so that a bad element set never throws.
#include <optional>
#include <string>
#include <utility>

namespace pointing {

template <class T>
class Outcome {
  public:
    Outcome(T value) : value_(std::move(value)) {}
    static Outcome failure(std::string reason) {
        Outcome o;
        o.reason_ = std::move(reason);
        return o;
    }

    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const std::string& reason() const { return reason_; }

  private:
    Outcome() = default;
    std::optional<T> value_;
    std::string reason_;
};

}  // namespace pointing
