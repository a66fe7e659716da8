/*
 * Checks the conversion between the model's sky azimuth, measured from the direction of the
 * equator, and a compass azimuth, measured clockwise from north. A separate vector calculation
 * supplies the reference: the model's result goes through compass_from_sky, is compared with it,
 * and is then converted back. Tables of exact angles pin down the conversion rule for each
 * hemisphere and the two folding ranges beneath it.
 */
#include "pointing/angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace pointing {
namespace {

struct Enu {
    double azimuth, elevation;
};

// Compass azimuth and elevation of a geostationary satellite worked out another way: east,
// north and up at the site, with the exact pi, on the same spherical Earth.
Enu east_north_up(double lat_deg, double lon_deg, double sat_deg) {
    const double r = std::numbers::pi / 180.0;
    const double la = lat_deg * r, lo = lon_deg * r, s = sat_deg * r;
    const double site[3] = {earth_radius * std::cos(la) * std::cos(lo),
                            earth_radius * std::cos(la) * std::sin(lo),
                            earth_radius * std::sin(la)};
    const double sat[3] = {orbit_radius * std::cos(s), orbit_radius * std::sin(s), 0.0};
    const double d[3] = {sat[0] - site[0], sat[1] - site[1], sat[2] - site[2]};
    // Each component is the dot product of the site-to-satellite vector with a unit vector at the
    // site; east is (-sin lo, cos lo, 0), so d[2] has no part in it.
    const double east = -std::sin(lo) * d[0] + std::cos(lo) * d[1];
    const double north = -std::sin(la) * std::cos(lo) * d[0] - std::sin(la) * std::sin(lo) * d[1] +
                         std::cos(la) * d[2];
    const double up = std::cos(la) * std::cos(lo) * d[0] + std::cos(la) * std::sin(lo) * d[1] +
                      std::sin(la) * d[2];
    // With east as the first argument the angle runs clockwise from north. atan2 gives -180 to
    // 180, so a westerly -90 becomes 270 in the next step.
    double az = std::atan2(east, north) / r;
    if (az < 0) az += 360.0;
    return {az, std::atan2(up, std::hypot(east, north)) / r};
}

// The shorter way round the circle: 359.9 and 0.1 are 0.2 apart, not 359.8. The two angles may
// differ by 360 at most, or the result turns negative and passes any upper bound.
double azimuth_apart(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

TEST(CompassAzimuth, AgreesWithEastNorthUpAtEverySite) {
    struct Case {
        const char* what;
        double lat, lon, sat;
    };
    // The last two rows straddle north: they come out near 358.2 and 1.8 degrees, so a wrong sign
    // or a missed wrap shows up there.
    const Case cases[] = {
        {"north, due south", 39.0, -95.0, -95.0},
        {"north, south-west", 39.0, -95.0, -135.0},
        {"north, south-east", 39.0, -95.0, -60.0},
        {"north, low in the east", 52.0, 0.0, 70.0},
        {"equator, to the east", 0.0, 0.0, 30.0},
        {"equator, to the west", 0.0, 0.0, -30.0},
        {"south, due north", -30.0, 20.0, 20.0},
        {"south, north-east", -30.0, 20.0, 50.0},
        {"south, north-west", -33.5, 151.0, 120.0},
        {"south, just west of north", -33.5, 151.0, 150.0},
        {"south, just east of north", -33.5, 151.0, 152.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SkyAngles sky = sky_angles(c.lat, c.lon, c.sat);
        const Enu want = east_north_up(c.lat, c.lon, c.sat);
        const double compass = compass_from_sky(sky.azimuth, southern_site(c.lat));
        EXPECT_GE(compass, 0.0);
        EXPECT_LT(compass, 360.0);
        EXPECT_LT(azimuth_apart(compass, want.azimuth), 1e-3) << compass << " " << want.azimuth;
        EXPECT_NEAR(sky.elevation, want.elevation, 1e-3);
        // And back.
        EXPECT_LT(azimuth_apart(sky_from_compass(compass, southern_site(c.lat)), sky.azimuth),
                  1e-9);
    }
}

TEST(CompassAzimuth, RuleAndItsInverseByHemisphere) {
    struct Case {
        double sky;  // from south towards east, or from north towards west
        bool southern;
        double compass;
    };
    // The rows follow 180 - sky in the north and -sky in the south, wrapped to a full circle: -170
    // gives 350 in the north, 30 gives 330 in the south.
    const Case cases[] = {
        {0.0, false, 180.0},    {90.0, false, 90.0},   {-90.0, false, 270.0}, {180.0, false, 0.0},
        {-170.0, false, 350.0}, {0.0, true, 0.0},      {30.0, true, 330.0},   {-30.0, true, 30.0},
        {180.0, true, 180.0},   {-179.0, true, 179.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sky << (c.southern ? " south" : " north"));
        EXPECT_NEAR(compass_from_sky(c.sky, c.southern), c.compass, 1e-12);
        EXPECT_NEAR(sky_from_compass(c.compass, c.southern), c.sky, 1e-12);
    }
    EXPECT_EQ(sky_from_compass(360.0, false), 180.0);  // north is one direction, not two
    EXPECT_EQ(sky_from_compass(0.0, false), 180.0);
}

TEST(Folding, WrapAndFoldKeepTheirHalfOpenRanges) {
    struct Case {
        double x, wrapped, folded;
    };
    // Wrapping yields [0, 360) and folding (-180, 180], so -180 becomes 180. The -1e-17 row
    // matters because adding 360 to it rounds to exactly 360, which is outside the range.
    const Case cases[] = {
        {0.0, 0.0, 0.0},       {360.0, 0.0, 0.0},      {-1e-17, 0.0, 0.0},
        {180.0, 180.0, 180.0}, {-180.0, 180.0, 180.0}, {181.0, 181.0, -179.0},
        {-725.0, 355.0, -5.0}, {540.0, 180.0, 180.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(wrap_360(c.x), c.wrapped);
        EXPECT_DOUBLE_EQ(fold_180(c.x), c.folded);
    }
}

}  // namespace
}  // namespace pointing
