/*
 * Checks the conversion from an orbit state to azimuth, elevation, range and range rate in three
 * ways. The first test reads element lines, propagates them and compares the look angles with
 * by_sez, which starts from tabulated reference states and uses its own sidereal time, site
 * position and rotation, so the two paths share no conversion code. The second pins the sidereal
 * time to a published value. The third builds states by hand around a site, where the right answer
 * is known exactly. Lengths are in km and speeds in km/s throughout.
 */
#include "pointing/look_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace pointing {
namespace {

// Multiply by it to get radians, divide by it to get degrees.
constexpr double deg = std::numbers::pi / 180.0;
constexpr double omega = 7.292115146706979e-5;  // rad/s

// Greenwich mean sidereal time in another form of the same 1982 definition (Meeus, 12.4).
double sidereal_meeus(double jd) {
    // Days and Julian centuries from the epoch J2000, negative for the 1980 set.
    const double d = jd - 2451545.0, t = d / 36525.0;
    const double g =
        280.46061837 + 360.98564736629 * d + 0.000387933 * t * t - t * t * t / 38710000.0;
    // fmod keeps the sign of g, so dates before J2000 give a negative angle. That does no harm
    // here, since the result goes only into sines and cosines.
    return std::fmod(g, 360.0) * deg;
}

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Turned about z by angle a (the frame turned by -a).
Vec turn_z(Vec v, double a) {
    // Counterclockwise seen from +z: (1, 0, 0) turned by 90 degrees becomes (0, 1, 0).
    return {std::cos(a) * v.x - std::sin(a) * v.y, std::sin(a) * v.x + std::cos(a) * v.y, v.z};
}

// The site through its parametric latitude, a different road to the same ellipsoid point.
Vec site_ecef(double lat_deg, double lon_deg, double h) {
    // The WGS-84 ellipsoid: equatorial radius a in km, flattening f, and the polar radius b that
    // follows, about 6356.752 km.
    const double a = 6378.137, f = 1.0 / 298.257223563, b = a * (1.0 - f);
    const double lat = lat_deg * deg, lon = lon_deg * deg;
    const double beta = std::atan((1.0 - f) * std::tan(lat));
    // The surface point uses the parametric latitude beta, but the height is added along the
    // ellipsoid's normal, which leans at the geodetic latitude; hence lat and not beta in the h
    // terms.
    const double rho = a * std::cos(beta) + h * std::cos(lat);
    return {rho * std::cos(lon), rho * std::sin(lon), b * std::sin(beta) + h * std::sin(lat)};
}

// Look angles by south-east-zenith rotation of the inertial line of sight, and the range rate
// from the site's own inertial velocity.
LookAngles by_sez(double lat, double lon, double h, Vec r, Vec v, double jd) {
    const double g = sidereal_meeus(jd);
    const Vec site = turn_z(site_ecef(lat, lon, h), g);  // into the orbit's frame
    // The cross product of the earth's spin and the site's position. On the equator it is about
    // 0.465 km/s, far above the tolerance on the range rate.
    const Vec site_v{-omega * site.y, omega * site.x, 0.0};
    const Vec rho = r - site, rho_dot = v - site_v;
    // Undoes both the sidereal angle and the longitude, so that the site's meridian becomes the
    // x-z plane.
    const Vec e = turn_z(rho, -(g + lon * deg));  // x in the meridian plane, y east
    // The colatitude. On the equator p is 90 degrees, which makes south -z and zenith +x, as it
    // should be.
    const double p = (90.0 - lat) * deg;
    const double south = std::cos(p) * e.x - std::sin(p) * e.z;
    const double zenith = std::sin(p) * e.x + std::cos(p) * e.z;
    const double range = std::sqrt(dot(rho, rho));
    LookAngles out;
    // The arguments are east and north, so the angle runs clockwise from north. atan2 gives -90
    // for due west, which the next line turns into 270.
    out.azimuth = std::atan2(e.y, -south) / deg;
    if (out.azimuth < 0) out.azimuth += 360.0;
    out.elevation = std::asin(zenith / range) / deg;
    out.range = range;
    // The relative velocity projected on the line of sight, positive when the satellite moves
    // away.
    out.range_rate = dot(rho, rho_dot) / range;
    return out;
}

// The shorter way round the circle between two azimuths of 0 to 360 degrees: 359.995 and 0.004 are
// 0.009 apart, not 359.991.
double azimuth_apart(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// Positions and velocities of python3-sgp4 (its Satrec.sgp4_tsince, WGS-72) for sets of the
// verification run: catalog, minutes from the epoch, the Julian date, TEME km and km/s.
struct Reference {
    int catalog;
    double minutes, jd;
    Vec r, v;
};
// Rows are matched to the sets below by catalog number; a row whose number is in no set would be
// passed over without a failure.
const Reference references[] = {
    {8195,
     0.0,
     2453911.832154440,
     {2349.89483350, -14785.93811562, 0.02119378},
     {2.721488096, -3.256811655, 4.498416672}},
    {8195,
     100.0,
     2453911.901598885,
     {13818.74514759, -18766.57722688, 22116.09350609},
     {1.266904899, 0.637710068, 2.792175891}},
    {8195,
     300.0,
     2453912.040487774,
     {20001.31674799, -2829.37146032, 39898.50601379},
     {-0.095070452, 1.642728791, 0.337494321}},
    {8195,
     700.0,
     2453912.318265551,
     {-751.04731050, -9948.25009260, -4740.60928828},
     {2.837153826, -5.812081878, 3.917418193}},
    {24208,
     0.0,
     2453912.540617400,
     {7534.10987189, 41266.39266843, -0.10801028},
     {-3.027168008, 0.558848996, 0.207982755}},
    {24208,
     333.0,
     2453912.771867400,
     {-40280.95580018, 11901.86188578, 2822.31987442},
     {-0.875522965, -2.947056746, 0.022454321}},
    {24208,
     720.0,
     2453913.040617400,
     {-6874.77975542, -41530.38329422, -46.60245459},
     {3.027415087, -0.494671177, -0.207337260}},
    {24208,
     1300.0,
     2453913.443395178,
     {28512.00719039, 30686.70884215, -1524.78526979},
     {-2.252552558, 2.104615186, 0.175396404}},
    {28057,
     0.0,
     2453913.286158330,
     {-2715.28237486, -6619.26436889, -0.01341443},
     {-1.008587273, 0.422782003, 7.385272942}},
    {28057,
     37.0,
     2453913.311852774,
     {1134.62604885, 4794.33574071, 5177.61380459},
     {2.764328226, 4.784866295, -5.024198017}},
    {28057,
     95.0,
     2453913.352130552,
     {-2236.40584324, -6384.51485799, -2336.04715362},
     {-1.885190758, -1.883357017, 6.970345367}},
    {28057,
     250.0,
     2453913.459769441,
     {2639.28307198, 6638.57840447, 381.07193554},
     {1.166267071, -0.030964110, -7.374474852}},
    {28057,
     600.0,
     2453913.702824996,
     {-2506.52558454, -6628.98655094, -988.07784497},
     {-1.390577189, -0.556164143, 7.312736468}},
    {88888,
     10.0,
     2444514.494029094,
     {3397.66459324, -5145.49409531, -2600.32991370},
     {0.512247824, 3.688523949, -6.725397635}},
    {88888,
     61.0,
     2444514.529445761,
     {-3218.50553167, 3338.49066833, 4660.91765392},
     {1.147304789, -5.902900231, 4.999696380}},
    {88888,
     200.0,
     2444514.625973539,
     {2817.81417823, -1709.41139173, -5832.32271933},
     {-2.188361210, 6.710458418, -3.007194868}},
};

struct Set {
    int catalog;
    const char *line1, *line2;
};
// The element format goes by column, so the runs of spaces inside the strings are data and must
// stay as they are.
const Set sets[] = {
    {8195, "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
     "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"},
    {24208, "1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
     "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
    {28057, "1 28057U 03049A   06177.78615833  .00000060  00000-0  35940-4 0  1836",
     "2 28057  98.4283 247.6961 0000884  88.1964 271.9322 14.35478080140550"},
    {88888, "1 88888U          80275.98708465  .00073094  13844-3  66816-4 0    87",
     "2 88888  72.8435 115.9689 0086731  52.6988 110.5714 16.05824518  1058"},
};

TEST(LookAngles, AgreeWithTheReferenceAndAnotherConversion) {
    // Latitude and longitude in degrees, height in km: both hemispheres, east and west longitudes,
    // one site near the pole and one near the equator.
    const GeodeticSite sites[] = {
        {39.0, -95.0, 0.3}, {-33.87, 151.21, 0.05}, {78.23, 15.39, 0.5}, {-0.18, -78.47, 2.85}};
    double worst_angle = 0.0;
    for (const Set& set : sets) {
        const host::Result<ElementSet> elements = read_element_lines(set.line1, set.line2);
        ASSERT_TRUE(elements) << elements.reason();
        const host::Result<Orbit> orbit = Orbit::from(*elements);
        ASSERT_TRUE(orbit) << orbit.reason();
        for (const Reference& ref : references) {
            if (ref.catalog != set.catalog) continue;
            const OrbitState state = orbit->at(ref.minutes);
            ASSERT_TRUE(state);
            const double jd = orbit->epoch_julian_date() + ref.minutes / 1440.0;
            // 1e-8 day is 0.864 ms, in which a site on the equator moves about 0.4 m, still inside
            // the 1 m allowed for the range below.
            ASSERT_NEAR(jd, ref.jd, 1e-8);
            for (const GeodeticSite& site : sites) {
                SCOPED_TRACE(std::to_string(set.catalog) + " at " + std::to_string(ref.minutes) +
                             " min from " + std::to_string(site.latitude));
                const LookAngles mine = look_angles(site, state, jd);
                const LookAngles other =
                    by_sez(site.latitude, site.longitude, site.height, ref.r, ref.v, ref.jd);
                EXPECT_LT(std::fabs(mine.elevation - other.elevation), 0.01);
                // Near the zenith the azimuth loses its meaning: at 89.9 degrees a small sideways
                // shift moves it some 570 times as much as it moves the line of sight.
                if (std::fabs(other.elevation) < 89.9) {
                    EXPECT_LT(azimuth_apart(mine.azimuth, other.azimuth), 0.01);
                    worst_angle = std::max(worst_angle, azimuth_apart(mine.azimuth, other.azimuth));
                }
                worst_angle = std::max(worst_angle, std::fabs(mine.elevation - other.elevation));
                EXPECT_NEAR(mine.range, other.range, 1e-3);
                EXPECT_NEAR(mine.range_rate, other.range_rate, 1e-5);
            }
        }
    }
    std::printf("worst azimuth or elevation difference %.2g degree\n", worst_angle);
}

// Vallado's worked example: 12:14 UT1 on 20 August 1992, GMST 152.578787886 degrees.
TEST(LookAngles, SiderealTimeOfAWorkedExample) {
    // Julian days begin at noon, so midnight ends in .5; 12:14 adds 44040 / 86400 = 0.509722 day.
    const double jd = 2448854.5 + (12.0 * 3600.0 + 14.0 * 60.0) / 86400.0;
    EXPECT_NEAR(greenwich_sidereal_time(jd) / deg, 152.578787886, 1e-6);
}

// Points placed about the site in its own frame: straight up, and 100 km out along the
// horizontal towards each compass point, moving away at 1 km/s.
TEST(LookAngles, CompassPointsAndTheZenith) {
    const double jd = 2460000.25;
    // Taken from the function under test, so its value is checked by the tests above and not here.
    const double g = greenwich_sidereal_time(jd);
    for (const GeodeticSite site : {GeodeticSite{51.5, -0.1, 0.02}, GeodeticSite{-45.0, 170.0, 1.0},
                                    GeodeticSite{0.0, 0.0, 0.0}}) {
        const double la = site.latitude * deg, lo = site.longitude * deg;
        // Unit vectors in earth-fixed axes. At latitude 0, longitude 0 they are (0, 1, 0), (0, 0,
        // 1) and (1, 0, 0).
        const Vec east{-std::sin(lo), std::cos(lo), 0.0};
        const Vec north{-std::sin(la) * std::cos(lo), -std::sin(la) * std::sin(lo), std::cos(la)};
        const Vec up{std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la)};
        const std::array<double, 3> p = site_position(site);
        struct Case {
            const char* what;
            Vec direction;
            // A negative azimuth means it is not compared, as straight up has none.
            double azimuth, elevation;
        };
        const Case cases[] = {
            {"north", north, 0.0, 0.0},
            {"east", east, 90.0, 0.0},
            {"south", {-north.x, -north.y, -north.z}, 180.0, 0.0},
            {"west", {-east.x, -east.y, -east.z}, 270.0, 0.0},
            {"up", up, -1.0, 90.0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " of " + std::to_string(site.latitude));
            const Vec d = c.direction;
            const Vec r_fixed{p[0] + 100.0 * d.x, p[1] + 100.0 * d.y, p[2] + 100.0 * d.z};
            // Into the orbit's frame, the velocity with the earth's turning added.
            const Vec r = turn_z(r_fixed, g);
            // Without the turning terms, a point east of the equatorial site would seem to recede
            // at about 0.535 km/s instead of 1, because the site itself moves east at 0.465.
            const Vec v_fixed{d.x - omega * r_fixed.y, d.y + omega * r_fixed.x, d.z};
            const Vec v = turn_z(v_fixed, g);
            OrbitState state;
            state.position = {r.x, r.y, r.z};
            state.velocity = {v.x, v.y, v.z};
            const LookAngles look = look_angles(site, state, jd);
            EXPECT_NEAR(look.elevation, c.elevation, 1e-9);
            if (c.azimuth >= 0.0) {
                // Due north may come out a hair under 360, so a plain difference from 0 would
                // fail.
                EXPECT_LT(azimuth_apart(look.azimuth, c.azimuth), 1e-9);
            }
            EXPECT_NEAR(look.range, 100.0, 1e-9);
            EXPECT_NEAR(look.range_rate, 1.0, 1e-9);
        }
    }
}

}  // namespace
}  // namespace pointing
