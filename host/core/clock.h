#pragma once
// Time as the programs see it: a monotonic microsecond count, the PC's 18.2 Hz tick count and
// seconds, all taken from that one count so that nothing changes at midnight.
#include <cstdint>

namespace host {

class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::int64_t now_us() const = 0;

    std::int64_t now_ms() const { return now_us() / 1000; }
    // 18.2 ticks per second: 1 tick = 10000/182 ms.
    std::int64_t ticks() const { return now_us() * 182 / 10'000'000; }
    double seconds() const { return static_cast<double>(now_us()) / 1e6; }
};

class SteadyClock final : public Clock {
  public:
    std::int64_t now_us() const override;
};

// A clock that moves only when told; the test event pump advances it.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::int64_t start_us = 1'000'000) : now_(start_us) {}
    std::int64_t now_us() const override { return now_; }
    void set_us(std::int64_t t) {
        if (t > now_) now_ = t;
    }
    void advance_us(std::int64_t d) { now_ += d; }

  private:
    std::int64_t now_;
};

inline constexpr std::int64_t us_per_ms = 1000;
inline constexpr std::int64_t us_per_s = 1'000'000;

}  // namespace host
