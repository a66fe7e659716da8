/*
 * Checks the vector geometry that turns a site and a satellite longitude into azimuth and
 * elevation in radians. The arc tangent and the vector helpers are tested alone first, then
 * PointingGeometry as a whole against reference angles. Its steps depend on order: site angles,
 * antenna vectors, satellite longitude, mount vectors, and last the two angles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "pointing/mathfunc.h"

namespace pointing {
namespace {

TEST(Atn2, CoversTheFullCircleWithTheLibrarysArcTangent) {
    struct Case {
        double y, x, want;
    };
    // Results lie in [0, two_pi). For a negative y the expected value is two_pi less the angle, so
    // it depends on the two_pi constant as well as on the library's pi.
    const Case cases[] = {
        {0.0, 0.0, 0.0},
        {1e-13, -1e-13, 0.0},                        // both inside the dead zone
        {1e-12, 0.0, std::numbers::pi / 2},          // just outside it
        {0.0, -1.0, std::numbers::pi},               // the library's pi, not 3.141593
        {-1.0, 0.0, two_pi - std::numbers::pi / 2},  // about 4.7123897
        {-1.0, 1.0, two_pi - std::numbers::pi / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "atn2(" << c.y << ", " << c.x << ")");
        EXPECT_DOUBLE_EQ(atn2(c.y, c.x), c.want);
    }
    // The true three quarters of a turn is 4.7123890. The expected figure is 7e-7 larger because
    // two_pi is about 6.2831860, and the bound of 1e-7 tells the two apart.
    EXPECT_NEAR(atn2(-1.0, 0.0), 4.7123897, 1e-7);
}

TEST(Vectors, ScalingMayWriteIntoItsOwnArgument) {
    vector v{1.0, -2.0, 3.0};
    // The same vector is both input and output, so the function must not read a component again
    // after overwriting it.
    vector_scaler_multiplication(2.0, v, v);
    EXPECT_DOUBLE_EQ(v.x, 2.0);
    EXPECT_DOUBLE_EQ(v.y, -4.0);
    EXPECT_DOUBLE_EQ(v.z, 6.0);
    vector d;
    vector_subtraction(v, vector{1.0, 1.0, 1.0}, d);
    EXPECT_DOUBLE_EQ(vector_magnitude(d), std::sqrt(1.0 + 25.0 + 25.0));
}

// Azimuth from the k axis (towards the equator) towards the l axis, elevation, both before
// folding. The reference values come from an independent evaluation of the same model.
TEST(PointingGeometry, LocatesSatellitesInTheSitesSky) {
    struct Case {
        const char* what;
        double lat, lon, sat;  // degrees
        double azim, elev;     // radians in [0, two_pi)
    };
    // Negative angles appear as two_pi less their size: 5.35588745 is 53.13 degrees west of south,
    // and the elevation 6.00231991 is about 16.1 degrees below the horizon.
    const Case cases[] = {
        {"northern site, satellite due south", 39.0, -95.0, -95.0, 0.0, 0.78294694},
        {"northern site, satellite west of south", 39.0, -95.0, -135.0, 5.35588745, 0.50523817},
        {"northern site, satellite east of south", 39.0, -95.0, -60.0, 0.83866528, 0.56204332},
        {"southern site, satellite due north", -30.0, 20.0, 20.0, 0.0, 0.96062008},
        {"southern site, satellite to the east (west is l)", -30.0, 20.0, 50.0, 5.42611404,
         0.73598238},
        {"site on the equator keeps south and east", 0.0, 0.0, 30.0, std::numbers::pi / 2,
         0.96062008},
        {"satellite below the horizon", 39.0, -95.0, 5.0, 1.68131050, 6.00231991},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointingGeometry g;
        g.ant_lat = deg_to_rad(c.lat);
        g.ant_lon = deg_to_rad(c.lon);
        g.get_antenna_vectors();
        g.sat_lon = deg_to_rad(c.sat);
        g.get_satellite_mount_vectors();
        // Both start values lie outside the valid range, so a result that was never written fails
        // the checks below.
        double azim = -1.0, elev = -1.0;
        g.get_azim_elev_given_pointing_vec(azim, elev);
        // Due south or north may come out a hair either side of zero.
        const double azim_err = std::min(std::fabs(azim - c.azim), two_pi - azim + c.azim);
        EXPECT_LT(azim_err, 1e-7) << "azimuth " << azim;
        EXPECT_NEAR(elev, c.elev, 1e-7);
        EXPECT_GE(azim, 0.0);
        EXPECT_LT(azim, two_pi);
    }
}

TEST(PointingGeometry, ElevationDueSouthIsAbout44Point86Degrees) {
    PointingGeometry g;
    g.ant_lat = deg_to_rad(39.0);
    // The satellite longitude may be set this early; it only has to be there before the mount
    // vectors are computed.
    g.ant_lon = g.sat_lon = deg_to_rad(-95.0);
    g.get_antenna_vectors();
    g.get_satellite_mount_vectors();
    double azim, elev;
    g.get_azim_elev_given_pointing_vec(azim, elev);
    EXPECT_NEAR(rad_to_deg(elev), 44.86, 0.005);
    // The vectors must keep the lengths of the two radii, since the elevation depends on their
    // ratio.
    EXPECT_NEAR(vector_magnitude(g.ant_vector), earth_radius, 1e-9);
    EXPECT_NEAR(vector_magnitude(g.sat_vector), orbit_radius, 1e-9);
}

}  // namespace
}  // namespace pointing
