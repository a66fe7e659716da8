#include "pointing/count_line.h"

#include <cmath>

namespace pointing {
namespace {

// The same threshold as the calculator's: angles closer than this are one angle.
constexpr double same_angle_deg = 1e-7;

}  // namespace

std::optional<CountLine> CountLine::through(double count1, double angle1, double count2,
                                            double angle2) {
    if (count1 == count2 || std::fabs(angle1 - angle2) < same_angle_deg) return std::nullopt;
    return CountLine(count1, angle1, (angle2 - angle1) / (count2 - count1));
}

}  // namespace pointing
