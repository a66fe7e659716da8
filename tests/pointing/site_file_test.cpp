/*
 * Runs site file texts through parse_site_file and checks either the values it returns or the line
 * and reason it leaves in SiteFileError. Most tests build their text from one shared set of eight
 * required lines, by appending to it or replacing a piece of it, so the expected line numbers
 * depend on that set's order. The last test closes the loop: values go out through
 * format_site_file and must parse back unchanged.
 */
#include "pointing/site_file.h"

#include <gtest/gtest.h>

#include <string>

#include "pointing/site_model.h"

namespace pointing {
namespace {

const std::string required =
    "latitude = 38.30\n"
    "longitude = -95.15\n"
    "sat1_longitude = -101.0\n"
    "sat1_azimuth_count = 23000\n"
    "sat1_elevation_count = 31000\n"
    "sat2_longitude = -125.0\n"
    "sat2_azimuth_count = 41000\n"
    "sat2_elevation_count = 27000\n";

TEST(SiteFile, ReadsAHandWrittenFile) {
    // One text mixes what a person may type: no blanks around the equals sign, leading blanks, a
    // tab, a plus sign, a count written 41000.0, and CR LF beside plain LF.
    const std::string text =
        "# the dish on the roof\r\n"
        "\n"
        "  latitude=38.30   # degrees.minutes\r\n"
        "longitude =\t-95,15\n"  // a comma for the point
        "sat1_longitude = -101\n"
        "sat1_azimuth_count = 23000\n"
        "sat1_elevation_count = +31000\n"
        "sat2_longitude = -125.0\n"
        "sat2_azimuth_count = 41000.0\n"
        "sat2_elevation_count = 27000\n"
        "park_azimuth = 180\n"
        "park_elevation = 45.5\n"
        "tolerance = 0.25\n"
        "azimuth_min = 300\n"
        "azimuth_max = 60\n"
        "elevation_min = 5\n"
        "elevation_max = 85";  // no line end
    SiteFileError error;
    const auto v = parse_site_file(text, error);
    ASSERT_TRUE(v) << error.line << ": " << error.reason;
    // The value stays in degrees.minutes as written, 38 degrees 30 minutes; the parser does not
    // turn it into 38.5.
    EXPECT_DOUBLE_EQ(v->latitude, 38.30);
    EXPECT_DOUBLE_EQ(v->longitude, -95.15);
    EXPECT_DOUBLE_EQ(v->sightings[0].longitude, -101.0);
    EXPECT_EQ(v->sightings[0].elevation_count, 31000);
    EXPECT_EQ(v->sightings[1].azimuth_count, 41000);
    EXPECT_EQ(v->park_azimuth, 180.0);
    EXPECT_EQ(v->park_elevation, 45.5);
    EXPECT_EQ(v->tolerance, 0.25);
    // A minimum above the maximum is kept, since an azimuth range may run through north. The
    // parser does not hold limits against the reach of the counts: SiteModel::build refuses 300 to
    // 60 for these same sightings.
    EXPECT_EQ(v->azimuth_min, 300.0);
    EXPECT_EQ(v->azimuth_max, 60.0);
    EXPECT_EQ(v->elevation_min, 5.0);
    EXPECT_EQ(v->elevation_max, 85.0);

    const auto bare = parse_site_file(required, error);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->tolerance, default_tolerance);
    // These are optionals, so the test is whether a value is present; a limit of 0.0 would count
    // as given.
    EXPECT_FALSE(bare->park_azimuth || bare->azimuth_min || bare->elevation_max);
}

TEST(SiteFile, ReadsEveryKindOfLineEnd) {
    // Rewrites each line feed of the required lines as the given line end, leaving the other
    // characters alone.
    auto with_ends = [](std::string_view end) {
        std::string text;
        for (char c : required) text += c == '\n' ? std::string(end) : std::string(1, c);
        return text;
    };
    const struct {
        const char* what;
        std::string text;
        // Kept beside the text so that the lines appended below end the same way as the rest.
        std::string end;
    } cases[] = {
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + required, "\n"},
        {"CR LF", with_ends("\r\n"), "\r\n"},
        {"CR only (old Mac)", with_ends("\r"), "\r"},
        {"a mark and CR only", "\xEF\xBB\xBF" + with_ends("\r"), "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SiteFileError error;
        const auto v = parse_site_file(c.text, error);
        ASSERT_TRUE(v) << error.line << ": " << error.reason;
        // Latitude is the first key, so a byte order mark left in place would spoil it; the last
        // count shows that the lines were split right to the end.
        EXPECT_DOUBLE_EQ(v->latitude, 38.30);
        EXPECT_EQ(v->sightings[1].elevation_count, 27000);

        // A fault is found on the line where an editor shows it: a CR LF is one line end.
        EXPECT_FALSE(
            parse_site_file(c.text + "tolerance 1" + c.end + "tolerance = 1" + c.end, error));
        EXPECT_EQ(error.line, 9);
        EXPECT_EQ(error.reason, "not a \"key = value\" line");
    }
}

TEST(SiteFile, RefusesASatelliteBelowTheHorizonOnItsLine) {
    // 50 N 9 E; the second satellite, at 17.0 east, typed as -170.
    const std::string text =
        "latitude = 50\n"
        "longitude = 9\n"
        "sat1_longitude = 19.2\n"
        "sat1_azimuth_count = 23000\n"
        "sat1_elevation_count = 31000\n"
        "\n"
        "sat2_longitude = -170\n"
        "sat2_azimuth_count = 41000\n"
        "sat2_elevation_count = 27000\n";
    SiteFileError error;
    EXPECT_FALSE(parse_site_file(text, error));
    EXPECT_EQ(error.line, 7);
    EXPECT_EQ(error.reason,
              "sat2_longitude: the satellite at longitude -170.0 stands below the horizon of this "
              "site (elevation -46.0 degrees): no count can have been read on it");

    // Only the longitude changes; the same counts then pass, so nothing else in the text was at
    // fault.
    std::string typo_fixed = text;
    typo_fixed.replace(typo_fixed.find("-170"), 4, "17.0");
    EXPECT_TRUE(parse_site_file(typo_fixed, error)) << error.reason;
}

TEST(SiteFile, RefusesTheFirstBadLineWithItsNumber) {
    struct Case {
        std::string extra;  // appended after the required lines (line 9 on)
        int line;
        std::string reason;
    };
    const Case cases[] = {
        {"tolerance 0.2\n", 9, "not a \"key = value\" line"},
        {"azimut_min = 10\n", 9, "unknown key \"azimut_min\""},
        {"azimuth min = 10\n", 9, "unknown key \"azimuth min\""},
        {"\x1b[2J = 1\n", 9, "unknown key \"\\x1B[2J\""},  // never echoed as it is
        {"\xEF\xBB\xBFtolerance = 1\n", 9, "unknown key \"\\xEF\\xBB\\xBFtolerance\""},
        {"latitude = 38.30\n", 9, "latitude given twice (first on line 1)"},
        {"tolerance =\n", 9, "tolerance has no value"},
        {"tolerance = 0.1 degrees\n", 9, "tolerance is not a number"},
        {"tolerance = nan\n", 9, "tolerance is not a number"},
        {"tolerance = 1.2.3\n", 9, "tolerance is not a number"},
        {"tolerance = 0\n", 9, "tolerance: a tolerance above 0 and at most 10 degrees"},
        {"park_azimuth = 361\n", 9, "park_azimuth: an azimuth from 0 to 360 degrees"},
        {"elevation_max = -1\n", 9, "elevation_max: an elevation from 0 to 90 degrees"},
        {"\n# fine\npark_elevation = 91\n", 11,
         "park_elevation: an elevation from 0 to 90 degrees"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        SiteFileError error;
        EXPECT_FALSE(parse_site_file(required + c.extra, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, c.reason);
    }

    // Each change edits one required line in place, so the fault has that key's own line. 38.61 is
    // refused for its 61 minutes, and 180.01 is one minute past 180 degrees. 3e4 is a whole number
    // but not in plain digits. A missing key has no line to point at and gives 0.
    const struct {
        std::string from, to;
        int line;
        std::string reason;
    } changes[] = {
        {"latitude = 38.30", "latitude = 38.61", 1, "latitude: more than 60 minutes"},
        {"latitude = 38.30", "latitude = 90.30", 1, "latitude: a latitude beyond 90 degrees"},
        {"longitude = -95.15", "longitude = 180.01", 2,
         "longitude: a longitude beyond 180 degrees"},
        {"sat1_longitude = -101.0", "sat1_longitude = -181", 3,
         "sat1_longitude: a longitude beyond 180 degrees"},
        {"sat1_azimuth_count = 23000", "sat1_azimuth_count = 39", 4,
         "sat1_azimuth_count: a count from 40 to 65000"},
        {"sat1_azimuth_count = 23000", "sat1_azimuth_count = 23000.5", 4,
         "sat1_azimuth_count: a count is a whole number"},
        {"sat1_azimuth_count = 23000", "sat1_azimuth_count = 3e4", 4,
         "sat1_azimuth_count: a count is a whole number in plain digits"},
        {"sat2_elevation_count = 27000", "sat2_elevation_count = 2.7E4", 8,
         "sat2_elevation_count: a count is a whole number in plain digits"},
        {"sat2_azimuth_count = 41000", "sat2_azimuth_count = 41000.", 7,
         "sat2_azimuth_count: a count is a whole number in plain digits"},
        {"sat2_azimuth_count = 41000", "sat2_azimuth_count = .41000e5", 7,
         "sat2_azimuth_count: a count is a whole number in plain digits"},
        {"sat2_elevation_count = 27000\n", "", 0, "no sat2_elevation_count in the file"},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.to);
        std::string text = required;
        // The old text must occur in the required lines: replace() throws when find() returns
        // npos.
        text.replace(text.find(c.from), c.from.size(), c.to);
        SiteFileError error;
        EXPECT_FALSE(parse_site_file(text, error));
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.reason, c.reason);
    }
}

TEST(SiteFile, WhatIsWrittenReadsBackTheSame) {
    SiteFileError error;
    auto v = parse_site_file(required, error);
    ASSERT_TRUE(v);
    v->latitude = 38.305;  // half a minute, and values no short decimal holds exactly
    // About -41.7, still above the horizon of this site; one below it would be refused on reading
    // back.
    v->sightings[1].longitude = -125.1 / 3.0;
    // The plain pass has to come first, because the extras stay set in v once they are given.
    for (const bool extras : {false, true}) {
        SCOPED_TRACE(extras);
        if (extras) {
            v->park_azimuth = 181.25;
            v->park_elevation = 44.0;
            v->tolerance = 0.05;
            v->azimuth_min = 120.0;
        }
        const std::string text = format_site_file(*v, "written by a test");
        EXPECT_TRUE(text.starts_with("# written by a test\n")) << text;
        const auto back = parse_site_file(text, error);
        ASSERT_TRUE(back) << error.line << ": " << error.reason << "\n" << text;
        // Exact equality, not nearness: the writer must print enough digits for the parser to
        // recover the same double.
        EXPECT_EQ(back->latitude, v->latitude);
        EXPECT_EQ(back->sightings[1].longitude, v->sightings[1].longitude);
        EXPECT_EQ(back->sightings[1].azimuth_count, v->sightings[1].azimuth_count);
        EXPECT_EQ(back->park_azimuth, v->park_azimuth);
        EXPECT_EQ(back->tolerance, v->tolerance);
        EXPECT_EQ(back->azimuth_min, v->azimuth_min);
        // Never set in either pass, so it must come back empty even when azimuth_min is written.
        EXPECT_EQ(back->azimuth_max, v->azimuth_max);
    }
}

}  // namespace
}  // namespace pointing
