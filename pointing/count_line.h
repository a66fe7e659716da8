#pragma once
// The straight line of one axis through two (count, angle) points: the counts the controller
// showed on two satellites and the angles at which those satellites stand.
#include <optional>

namespace pointing {

class CountLine {
  public:
    // Empty when the two counts or the two angles are the same: no line, or one along which
    // the angle never changes.
    static std::optional<CountLine> through(double count1, double angle1, double count2,
                                            double angle2);

    double angle_at(double count) const { return angle1_ + (count - count1_) * slope_; }
    double count_at(double angle) const { return count1_ + (angle - angle1_) / slope_; }
    // Degrees a count, with its sign: negative when the angle falls as the count rises.
    double degrees_per_count() const { return slope_; }

  private:
    CountLine(double count1, double angle1, double slope)
        : count1_(count1), angle1_(angle1), slope_(slope) {}

    double count1_;
    double angle1_;
    double slope_;
};

}  // namespace pointing
