#pragma once
// One drive (azimuth, elevation or polarizer): a count that moves at a constant speed towards
// a target and stops there. The position at any moment follows from the start of the move, so
// the drive is exact whatever the moments at which it is looked at.
#include <cstdint>
#include <optional>

namespace sim {

class Axis {
  public:
    explicit Axis(int position = 0) : pos_(position) {}

    // Starts a move from where the axis is at now_us; speed in counts per second (at least 1).
    void move_to(int target, int speed, std::int64_t now_us);
    // Stops where the axis is at now_us.
    void stop(std::int64_t now_us);
    // Brings the position up to now_us; a move that has reached its target ends.
    void advance(std::int64_t now_us);

    int position() const { return pos_; }
    bool moving() const { return moving_; }
    int target() const { return target_; }
    // +1 while the count goes up, -1 while it goes down, 0 at rest.
    int direction() const { return moving_ ? (target_ > start_pos_ ? 1 : -1) : 0; }
    // When a move under way reaches its target.
    std::optional<std::int64_t> arrival_us() const;

  private:
    int pos_;
    bool moving_ = false;
    int start_pos_ = 0;
    int target_ = 0;
    int speed_ = 1;
    std::int64_t start_us_ = 0;
};

}  // namespace sim
