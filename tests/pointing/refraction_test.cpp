#include "pointing/refraction.h"

#include <gtest/gtest.h>

namespace pointing {
namespace {

TEST(Refraction, SaemundssonsValuesAndNoneBelowTheHorizonsReach) {
    // R = 1.02 / tan(h + 10.3 / (h + 5.11)) minutes of arc:
    const struct {
        double elevation, degrees;
    } cases[] = {
        {0.0, 28.98193 / 60.0},   // tan(2.01566 deg) = 0.035194
        {5.0, 9.67413 / 60.0},    // tan(6.01879 deg) = 0.105436
        {10.0, 5.40768 / 60.0},   // tan(10.68167 deg) = 0.188621
        {45.0, 1.012708 / 60.0},  // tan(45.20555 deg) = 1.007202
        {-1.0, 38.79484 / 60.0},  // tan(1.50608 deg) = 0.026292
        {-1.5, 0.0},              // below the formula's reach
        {90.0, 0.0},              // the formula's hair below zero
    };
    for (const auto& c : cases)
        EXPECT_NEAR(refraction(c.elevation), c.degrees, 1e-5) << c.elevation;
    LookAngles a;
    a.elevation = 10.0;
    a.azimuth = 123.0;
    EXPECT_NEAR(refracted(a).elevation, 10.0901280, 1e-6);
    EXPECT_EQ(refracted(a).azimuth, 123.0);
}

}  // namespace
}  // namespace pointing
