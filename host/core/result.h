#pragma once
// The one form the programs give a result in: a value, or the reason there is none. The reason
// is the system's own sentence, ready for the log or the user ("no ETX before the checksum",
// "cannot open /dev/ttyS0: Permission denied"); a caller adds where it happened, never rewords
// it. Result<void> is the same for an operation that gives nothing back: a default-made one is
// success. Nothing here throws on a failure; reading the value of one is the caller's error.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace host {

template <class T>
class [[nodiscard]] Result {
  public:
    template <class U = T>
    requires(
        std::is_constructible_v<T, U&&> &&
        !std::is_same_v<std::remove_cvref_t<U>, Result>) explicit(!std::is_convertible_v<U&&, T>)
        Result(U&& value)
        : value_(std::forward<U>(value)) {}

    static Result failure(std::string reason) {
        Result r;
        r.reason_ = std::move(reason);
        return r;
    }

    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    // Why there is no value; empty when there is one.
    const std::string& reason() const { return reason_; }

  private:
    Result() = default;
    std::optional<T> value_;
    std::string reason_;
};

template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    static Result failure(std::string reason) {
        Result r;
        r.failed_ = true;
        r.reason_ = std::move(reason);
        return r;
    }

    explicit operator bool() const { return !failed_; }
    const std::string& reason() const { return reason_; }

  private:
    bool failed_ = false;
    std::string reason_;
};

}  // namespace host
