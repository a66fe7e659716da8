/*
 * Models one axis moving at constant speed, its position worked out from the start of the move
 * whenever advance() is called.
 */
#include "sim/axis.h"

#include <algorithm>
#include <cstdlib>

namespace sim {

void Axis::move_to(int target, int speed, std::int64_t now_us) {
    // Settles the old move first, so the new one starts from the position reached by now.
    advance(now_us);
    moving_ = target != pos_;
    start_pos_ = pos_;
    target_ = target;
    // At least 1, because arrival_us() divides by it.
    speed_ = std::max(1, speed);
    start_us_ = now_us;
}

void Axis::stop(std::int64_t now_us) {
    advance(now_us);
    moving_ = false;
}

void Axis::advance(std::int64_t now_us) {
    if (!moving_) return;
    const std::int64_t distance = std::abs(target_ - start_pos_);
    const std::int64_t elapsed = std::max<std::int64_t>(0, now_us - start_us_);
    const std::int64_t done = std::min(distance, elapsed * speed_ / 1'000'000);
    pos_ = start_pos_ + static_cast<int>(target_ > start_pos_ ? done : -done);
    if (done == distance) moving_ = false;
}

std::optional<std::int64_t> Axis::arrival_us() const {
    if (!moving_) return std::nullopt;
    const std::int64_t distance = std::abs(target_ - start_pos_);
    // Rounded up: 10 steps at speed 3 take 3333334 us; one less and advance() would reach only 9.
    return start_us_ + (distance * 1'000'000 + speed_ - 1) / speed_;
}

}  // namespace sim
