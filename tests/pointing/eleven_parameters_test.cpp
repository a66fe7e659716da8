#include "pointing/eleven_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pointing/utc_time.h"

namespace pointing {
namespace {

constexpr const char* sample =
    "# Intelsat 11-parameter ephemeris, a made-up satellite\n"
    "satellite IS-TEST\n"
    "epoch 2027-01-01T00:00:00Z\n"
    "LM0 342.0\n"
    "LM1 = 0.002\n"
    "lm2: 1e-5\n"
    "LONC 0.05\n"
    "LONC1 0.001\n"
    "LONS -0.03\n"
    "LONS1 0.0005   # degrees a day\n"
    "LATC 1.2\n"
    "LATC1 -0.002\n"
    "LATS 2.5\n"
    "LATS1 0.001\r\n";

TEST(ElevenParameters, ThePlaceAndTheLookAnglesOfAWorkedCase) {
    const host::Result<ElevenParameters> p = read_eleven_parameters(sample);
    ASSERT_TRUE(p) << p.reason();
    EXPECT_EQ(p->name, "IS-TEST");
    // Six hours after the epoch, t = 0.25 day:
    //   W t = 360.98564736629 * 0.25 = 90.24641184 degrees, cos = -0.00430218, sin = 0.99999075
    //   longitude = 342 + 0.002 * 0.25 + 1e-5 * 0.0625
    //             + (0.05 + 0.00025) cos + (-0.03 + 0.000125) sin       = 341.97040979
    //   latitude  = (1.2 - 0.0005) cos + (2.5 + 0.00025) sin            = 2.49506821
    //   radius    = 42164.57 (1 - 2/3 (0.002 + 2e-5 * 0.25) / 360.98564736629)
    //             + 42164.57 pi / 360 ((0.05025) sin - (-0.029875) cos) = 42182.85618 km
    const double jd = *parse_utc("2027-01-01T06:00:00Z");
    const SatellitePlace place = place_at(*p, jd);
    EXPECT_NEAR(place.longitude, 341.97040979, 1e-8);
    EXPECT_NEAR(place.latitude, 2.49506821, 1e-8);
    EXPECT_NEAR(place.radius, 42182.85618, 1e-4);

    // From 38.5 N, 20 W at sea level on WGS-84, the line of sight to that earth-fixed point
    // (r cos lat cos lon, r cos lat sin lon, r sin lat) in the site's east, north and up.
    const LookAngles a = look_angles(GeodeticSite{38.5, -20.0, 0.0}, *p, jd);
    EXPECT_NEAR(a.azimuth, 176.650879, 1e-5);
    EXPECT_NEAR(a.elevation, 48.193882, 1e-5);
    EXPECT_NEAR(a.range, 37208.1757, 1e-3);
    // Its range rate: the radius's daily swing of about 22 km (the longitude's terms) and the
    // latitude's of 2.8 degrees, so some metres a second, never more.
    EXPECT_LT(std::fabs(a.range_rate), 0.02);
}

TEST(ElevenParameters, AtTheEpochOnlyTheCosineTermsAndTheDriftCount) {
    ElevenParameters p;
    p.lm0 = -10.0;  // west longitudes come out east of Greenwich
    p.lm1 = 0.0;
    p.lonc = 0.5;
    p.lons = 7.0;
    p.latc = -1.0;
    p.lats = 9.0;
    const SatellitePlace place = place_at(p, p.epoch);
    EXPECT_NEAR(place.longitude, 350.5, 1e-12);
    EXPECT_NEAR(place.latitude, -1.0, 1e-12);
    // cos(W t) = 1: Rs (1 - pi/360 LONS) = 42164.57 * (1 - 0.0610865238) km
    EXPECT_NEAR(place.radius, 42164.57 * (1.0 - 3.14159265358979 / 360.0 * 7.0), 1e-6);
}

TEST(ElevenParameters, EveryFaultOfAFileNamesItsLine) {
    const std::string head = "epoch 2027-01-01T00:00:00Z\n";
    std::string all_terms;
    for (const char* k :
         {"LM1", "LM2", "LONC", "LONC1", "LONS", "LONS1", "LATC", "LATC1", "LATS", "LATS1"})
        all_terms += std::string(k) + " 0\n";
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "the epoch is missing"},
        {head + all_terms, "lm0 is missing"},
        {head + "LM0 1\n" + all_terms + "LM0 2\n", "line 13: a second lm0"},
        {"LM0 x\n", "line 1: lm0 is not a number"},
        {"\n\nLM0 nan\n", "line 3: lm0 is not a number"},
        {"LM0 1e999\n", "line 1: lm0 is not a number"},
        {"LM0 400\n", "line 1: lm0 is out of range"},
        {"LONC 25\n", "line 1: lonc is out of range"},
        {"LM0\n", "line 1: a name without a value"},
        {"LM0 =\n", "line 1: a name without a value"},
        {"LM3 1\n", "line 1: unknown parameter lm3"},
        {"LM0 \x1b[2J\n", "line 1: a byte that is not printable text"},
        {"epoch 2027-01-01\n",
         "line 1: the epoch is not a UTC time of the form "
         "2027-01-31T12:00:00Z"},
        {head + head, "line 2: a second epoch"},
        {"satellite A\nsatellite B\n", "line 2: a second satellite name"},
        {"satellite " + std::string(81, 'x') + "\n", "line 1: a name of more than 80 characters"},
    };
    for (const auto& c : cases) {
        const host::Result<ElevenParameters> p = read_eleven_parameters(c.text);
        EXPECT_FALSE(p) << c.text;
        EXPECT_EQ(p.reason(), c.reason) << c.text;
    }
    EXPECT_TRUE(read_eleven_parameters(head + "LM0 1\n" + all_terms));
}

}  // namespace
}  // namespace pointing
