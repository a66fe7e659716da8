/*
 * Checks the model that turns two satellite sightings into a straight line per axis between motor
 * counts and degrees. The tests start from two sets of site values, one northern and one southern,
 * change a few fields and pass them to SiteModel::build. They then compare directions, counts,
 * limits and tolerances with angles worked out separately, or check the reason for a refusal.
 * Azimuths are compared around the circle, since ranges and sightings may lie across north.
 */
#include "pointing/site_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pointing/angles.h"

namespace pointing {
namespace {

// The calculator's own example: Kansas, satellites at 101 and 125 degrees west.
SiteValues kansas() {
    SiteValues v;
    // Site angles are in degrees.minutes: 38.30 is 38.5 degrees and -95.15 is -95.25. South and
    // west are negative.
    v.latitude = 38.30;
    v.longitude = -95.15;
    // The order is satellite longitude, azimuth count, elevation count.
    v.sightings[0] = {-101.0, 23000, 31000};
    v.sightings[1] = {-125.0, 41000, 27000};
    return v;
}

// Sydney, satellites on both sides of north.
SiteValues sydney() {
    SiteValues v;
    v.latitude = -33.52;
    v.longitude = 151.13;
    v.sightings[0] = {150.0, 30000, 20000};
    v.sightings[1] = {160.0, 40000, 20500};
    return v;
}

SiteModel build(const SiteValues& v) {
    auto m = SiteModel::build(v);
    EXPECT_TRUE(m) << m.reason();
    // A fatal gtest assertion cannot stand in a function that returns a value, so an exception
    // ends the test before an empty result is dereferenced.
    if (!m) throw std::runtime_error(m.reason());
    return *m;
}

// The shorter way round between two azimuths, at most 180: 359.9 and 0.1 differ by 359.8, which
// gives 0.2.
double apart(double a, double b) {
    const double d = std::fabs(wrap_360(a) - wrap_360(b));
    return std::min(d, 360.0 - d);
}

TEST(SiteModel, EachAxisLinePassesThroughBothSightings) {
    for (const SiteValues& v : {kansas(), sydney()}) {
        SCOPED_TRACE(v.latitude);
        const SiteModel m = build(v);
        for (int i = 0; i < 2; ++i) {
            const Sighting& s = v.sightings[i];
            // Copies, because the conversion changes its argument in place and the model was built
            // from the degrees.minutes values.
            double lat = v.latitude, lon = v.longitude;
            convert_deg_min_to_deg(lat);
            convert_deg_min_to_deg(lon);
            // The expected angles come from the geometry alone, without the counts, so an error in
            // the fitted line cannot hide in both sides.
            const SkyAngles sky = sky_angles(lat, lon, s.longitude);
            const Direction d = m.direction_at(s.azimuth_count, s.elevation_count);
            EXPECT_LT(apart(d.azimuth, compass_from_sky(sky.azimuth, lat < 0)), 1e-9);
            EXPECT_NEAR(d.elevation, sky.elevation, 1e-9);
            EXPECT_LT(apart(m.sighting_direction(i).azimuth, d.azimuth), 1e-9);
            // And back from degrees to the counts.
            const auto az = m.azimuth_count_for(d.azimuth, 30000);
            const auto el = m.elevation_count_for(d.elevation);
            ASSERT_TRUE(az && el);
            // The 30000 passed above is the count to stay near. It does not decide anything here,
            // since neither site's counts cover a full turn and each azimuth has one count.
            EXPECT_NEAR(*az, s.azimuth_count, 1e-6);
            EXPECT_NEAR(*el, s.elevation_count, 1e-6);
        }
    }
}

TEST(SiteModel, SouthernSiteSeesTheSatellitesNorthOnBothSides) {
    const SiteModel m = build(sydney());
    EXPECT_TRUE(m.southern());
    // 150 E is west of the site (151.13 E): just west of north; 160 E east of north.
    EXPECT_GT(m.sighting_direction(0).azimuth, 355.0);
    EXPECT_LT(m.sighting_direction(1).azimuth, 20.0);
    EXPECT_TRUE(m.azimuth_range().through_north());
    // Between the sightings the azimuth passes through north, not round by the south.
    const Direction mid = m.direction_at(31000, 20000);
    // The sightings stand at about 357.8 and 15.5 degrees, and 31000 is a tenth of the way between
    // their counts: about 359.6 through north, but near 323.6 if the line went round by the south.
    EXPECT_TRUE(mid.azimuth > 355.0 || mid.azimuth < 20.0) << mid.azimuth;
}

TEST(SiteModel, DefaultLimitsAreTheAnglesOfTheEndCounts) {
    struct Case {
        const char* what;
        SiteValues values;
        // The expected shape of the range: plain has min below max, through_north has min above
        // max, and whole is 0 to 360.
        enum { plain, through_north, whole } form;
    };
    SiteValues steep = kansas();  // 195 counts a degree: 65000 counts turn 334 degrees
    steep.sightings[0].azimuth_count = 10000;
    steep.sightings[1].azimuth_count = 16500;
    SiteValues spinning = kansas();  // a few counts a degree: more than a turn
    spinning.sightings[1].azimuth_count = 23100;
    const Case cases[] = {
        {"northern dish facing south", kansas(), Case::plain},
        {"northern dish turning through north", steep, Case::through_north},
        {"more than one turn", spinning, Case::whole},
        {"southern dish facing north", sydney(), Case::through_north},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SiteModel m = build(c.values);
        const AzimuthRange& r = m.azimuth_range();
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(r.contains(m.sighting_direction(i).azimuth));
        // With more than a turn every azimuth is reached, so there are no ends to compare and
        // nothing beyond them to probe.
        if (c.form == Case::whole) {
            EXPECT_EQ(r.min, 0.0);
            EXPECT_EQ(r.max, 360.0);
            continue;
        }
        EXPECT_EQ(r.through_north(), c.form == Case::through_north) << r.min << " " << r.max;
        // Azimuth may rise or fall with the count, so either end count may give the minimum; the
        // check accepts both pairings.
        const double a = m.azimuth_at(lowest_count), b = m.azimuth_at(highest_count);
        EXPECT_TRUE((apart(r.min, a) < 1e-9 && apart(r.max, b) < 1e-9) ||
                    (apart(r.min, b) < 1e-9 && apart(r.max, a) < 1e-9))
            << r.min << ".." << r.max << " ends " << a << " " << b;
        // Just beyond either end, no count points there.
        for (const double beyond : {r.min - 0.5, r.max + 0.5}) {
            // Half a degree past an end can fall below 0 or above 360, hence the wrap. The steep
            // case still leaves some 27 degrees unreached, so the probe does not land back inside
            // the range.
            EXPECT_FALSE(r.contains(wrap_360(beyond))) << beyond;
            EXPECT_FALSE(m.azimuth_count_for(wrap_360(beyond), 30000)) << beyond;
        }
    }
}

TEST(SiteModel, ElevationLimitsAreCutToTheSky) {
    const SiteModel m = build(kansas());
    // Here the line runs from about -27 degrees at the lowest count to about 124 at the highest,
    // so both ends are cut and the range becomes 0 to 90.
    const double a = m.elevation_at(lowest_count), b = m.elevation_at(highest_count);
    const ElevationRange& r = m.elevation_range();
    EXPECT_DOUBLE_EQ(r.min, std::max(0.0, std::min(a, b)));
    EXPECT_DOUBLE_EQ(r.max, std::min(90.0, std::max(a, b)));
    EXPECT_TRUE(r.min == 0.0 || r.max == 90.0) << "the kansas counts reach beyond the sky";
    EXPECT_FALSE(m.elevation_count_for(-0.01));
    EXPECT_FALSE(m.elevation_count_for(90.01));
    // NaN compares false with everything, so a check for "below min or above max" alone would let
    // it through.
    EXPECT_FALSE(m.elevation_count_for(std::nan("")));
}

TEST(SiteModel, FileLimitsParkAndToleranceTakeOver) {
    SiteValues v = kansas();
    // These limits lie inside what the counts reach, about 146.63 to 267.05 degrees; limits wholly
    // outside that are refused.
    v.azimuth_min = 170.0;
    v.azimuth_max = 230.0;
    v.elevation_min = 10.0;
    v.elevation_max = 60.0;
    v.park_azimuth = 180.0;
    v.park_elevation = 45.0;
    v.tolerance = 0.5;
    const SiteModel m = build(v);
    EXPECT_EQ(m.azimuth_range().min, 170.0);
    EXPECT_EQ(m.azimuth_range().max, 230.0);
    EXPECT_FALSE(m.azimuth_count_for(169.9, 30000));
    EXPECT_TRUE(m.azimuth_count_for(229.9, 30000));
    EXPECT_FALSE(m.elevation_count_for(9.9));
    ASSERT_TRUE(m.park());
    EXPECT_EQ(m.park()->azimuth, 180.0);
    // Multiplying back must give the tolerance in degrees: 0.5 is about 270 azimuth counts here.
    // The size of the slope is used because it may be negative.
    EXPECT_NEAR(m.azimuth_tolerance_counts() * std::fabs(m.azimuth_degrees_per_count()), 0.5,
                1e-12);
    EXPECT_NEAR(m.elevation_tolerance_counts() * std::fabs(m.elevation_degrees_per_count()), 0.5,
                1e-12);

    v.azimuth_min = 300.0;  // through north
    v.azimuth_max = 200.0;
    const SiteModel n = build(v);
    // From 300 through north to 200 leaves out 200 to 300. The limits need only overlap the reach,
    // and the park azimuth of 180 is still inside them.
    EXPECT_TRUE(n.azimuth_range().contains(190.0));
    EXPECT_FALSE(n.azimuth_range().contains(250.0));

    v.azimuth_min = 200.03;  // narrow, but within what the counts reach
    v.azimuth_max = 200.07;
    // Parking at 180 would now lie outside the limits and be refused. Both halves are cleared
    // because one without the other is refused too.
    v.park_azimuth.reset();
    v.park_elevation.reset();
    // The window is 0.04 degrees, about 22 counts, and neither end of the reach falls in it, so a
    // check of those ends alone would wrongly find no overlap.
    EXPECT_TRUE(build(v).azimuth_count_for(200.05, 30000));
}

TEST(SiteModel, AzimuthOfADishTurningMoreThanOnceTakesTheNearestCount) {
    SiteValues v = kansas();
    v.sightings[1].azimuth_count = 23000 + 60 * 30;  // 60 counts a degree: 1083 degrees in all
    const SiteModel m = build(v);
    // Counts in one full turn: the same azimuth comes back after this many, so several counts can
    // answer for it.
    const double one_turn = 360.0 / std::fabs(m.azimuth_degrees_per_count());
    // The second argument chooses among those counts: the one nearest to it is returned.
    const auto near_low = m.azimuth_count_for(200.0, 1000);
    const auto near_high = m.azimuth_count_for(200.0, 64000);
    ASSERT_TRUE(near_low && near_high);
    EXPECT_NEAR(std::fabs(*near_high - *near_low), 2 * one_turn, 1e-6);
    EXPECT_NEAR(m.azimuth_at(*near_low), 200.0, 1e-9);
}

TEST(SiteModel, RefusesValuesThatGiveNoUsableLines) {
    struct Case {
        const char* what;
        void (*change)(SiteValues&);
        const char* reason;
    };
    // Each change spoils values that are otherwise good. Where several faults meet, the order of
    // the checks shows: the same satellite with the same counts is reported as the satellite, not
    // as the counts.
    const Case cases[] = {
        {"same azimuth count", [](SiteValues& v) { v.sightings[1].azimuth_count = 23000; },
         "the two sightings have the same azimuth count (23000): each axis needs a different "
         "count on each satellite"},
        {"same elevation count", [](SiteValues& v) { v.sightings[1].elevation_count = 31000; },
         "the two sightings have the same elevation count (31000): each axis needs a different "
         "count on each satellite"},
        {"same satellite twice", [](SiteValues& v) { v.sightings[1].longitude = -101.0; },
         "both sightings are of the satellite at longitude -101.0: the second must be another "
         "satellite"},
        {"same satellite and the same counts",
         [](SiteValues& v) { v.sightings[1] = v.sightings[0]; },
         "both sightings are of the satellite at longitude -101.0: the second must be another "
         "satellite"},
        {"a satellite below the horizon (17.0 east typed as -170)",
         [](SiteValues& v) {
             v.latitude = 50.0;
             v.longitude = 9.0;
             v.sightings[0].longitude = 19.2;
             // The model knows nothing of file lines or keys, so its reason says "satellite 2"
             // where the parser names sat2_longitude.
             v.sightings[1].longitude = -170.0;
         },
         "satellite 2: the satellite at longitude -170.0 stands below the horizon of this site "
         "(elevation -46.0 degrees): no count can have been read on it"},
        {"the first satellite beyond the horizon of Kansas",
         [](SiteValues& v) { v.sightings[0].longitude = 17.0; },
         "satellite 1: the satellite at longitude 17.0 stands below the horizon of this site "
         "(elevation -25.1 degrees): no count can have been read on it"},
        {"park without its elevation", [](SiteValues& v) { v.park_azimuth = 180.0; },
         "park_azimuth and park_elevation go together"},
        {"park beyond the limits",
         [](SiteValues& v) {
             // No azimuth limits are given, so the park position is held against the default ones,
             // the angles of the end counts; 10 degrees lies outside them.
             v.park_azimuth = 10.0;
             v.park_elevation = 30.0;
         },
         "the park position lies outside the limits"},
        {"limits crossed",
         [](SiteValues& v) {
             // Unlike azimuth, elevation does not wrap, so a minimum above the maximum has no
             // meaning and is refused.
             v.elevation_min = 50.0;
             v.elevation_max = 40.0;
         },
         "elevation_min is above elevation_max"},
        {"elevation limits the dish cannot reach",
         [](SiteValues& v) {
             v.sightings[0].elevation_count = 40;  // the two satellites' elevations and no more
             v.sightings[1].elevation_count = 65000;
             v.elevation_min = 80.0;
             v.elevation_max = 89.0;
         },
         "the elevation limits 80.00 to 89.00 lie beyond what the counts 40 to 65000 reach (35.77 "
         "to 45.02)"},
        {"azimuth limits the dish cannot reach",
         [](SiteValues& v) {
             // These limits run through north and leave out 60 to 300, which holds the whole reach
             // of the counts.
             v.azimuth_min = 300.0;
             v.azimuth_max = 60.0;
         },
         "the azimuth limits 300.00 to 60.00 lie beyond what the counts 40 to 65000 reach (146.63 "
         "to 267.05)"},
        {"no tolerance", [](SiteValues& v) { v.tolerance = 0.0; },
         "the tolerance is not above 0 and at most 10 degrees"},
        {"minutes above 60", [](SiteValues& v) { v.latitude = 38.61; },
         "the latitude is no angle from -90.00 to 90.00 (degrees.minutes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh values for each case, so that one change does not carry over into the next.
        SiteValues v = kansas();
        c.change(v);
        const auto m = SiteModel::build(v);
        EXPECT_FALSE(m);
        EXPECT_EQ(m.reason(), c.reason);
    }
}

}  // namespace
}  // namespace pointing
