#include "pointing/refraction.h"

#include <cmath>
#include <numbers>

namespace pointing {

double refraction(double elevation) {
    if (!(elevation >= -1.0)) return 0.0;
    constexpr double deg = std::numbers::pi / 180.0;
    const double arcmin = 1.02 / std::tan((elevation + 10.3 / (elevation + 5.11)) * deg);
    // At the zenith the formula gives a hair below zero; no refraction there.
    return arcmin > 0.0 ? arcmin / 60.0 : 0.0;
}

}  // namespace pointing
