/*
 * Exercises the text form of a pointing table: rows of UTC time, azimuth and elevation go through
 * PointingTable::read, and at() is then asked for directions on, between and outside them. Texts
 * that fail must leave a reason, with a line number where one line is at fault. Query times pass
 * through parse_utc, which counts in days, so one second is 1/86400.
 */
#include "pointing/pointing_table.h"

#include <gtest/gtest.h>

#include <string>

#include "pointing/utc_time.h"

namespace pointing {
namespace {

// Dereferences the parse result unchecked, so the literal must be a valid UTC time.
double at(const char* utc) {
    return *parse_utc(utc);
}

TEST(PointingTable, InterpolatedInTimeAndTheShortWayRoundNorth) {
    // The comment, the blank line, the tab and the CR LF must all be read past, leaving four rows.
    // From 350 to 10 the path is +20 degrees: at 45 s, 350 + 15 = 365, which wraps to 5.
    const host::Result<PointingTable> t = PointingTable::read(
        "# a pass over the north\n"
        "2027-01-01T00:00:00Z  350.0  10.0\n"
        "\n"
        "2027-01-01T00:01:00Z\t10.0  20.0   # across north\r\n"
        "2027-01-01T00:03:00Z   5.0  20.0\n"
        "2027-01-01T00:04:00Z 355.0 -2.0\n");
    ASSERT_TRUE(t) << t.reason();
    EXPECT_EQ(t->size(), 4u);
    const struct {
        const char* time;
        double azimuth, elevation;
    } cases[] = {
        {"2027-01-01T00:00:00Z", 350.0, 10.0},  // the first row itself
        {"2027-01-01T00:00:15Z", 355.0, 12.5},  // a quarter of the 20 degrees through north
        {"2027-01-01T00:00:30Z", 0.0, 15.0},
        {"2027-01-01T00:00:45Z", 5.0, 17.5},
        {"2027-01-01T00:02:00Z", 7.5, 20.0},
        {"2027-01-01T00:03:30Z", 0.0, 9.0},     // back through north, 5 to 355
        {"2027-01-01T00:04:00Z", 355.0, -2.0},  // the last row itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        const std::optional<Direction> d = t->at(at(c.time));
        ASSERT_TRUE(d);
        EXPECT_NEAR(d->azimuth, c.azimuth, 1e-6);
        EXPECT_NEAR(d->elevation, c.elevation, 1e-6);
        // Where 0 is expected, EXPECT_NEAR alone would accept -1e-9; an azimuth must lie from 0 up
        // to, but not including, 360.
        EXPECT_GE(d->azimuth, 0.0);
        EXPECT_LT(d->azimuth, 360.0);
    }
    // Outside its span the table says nothing.
    EXPECT_FALSE(t->at(at("2027-01-01T00:00:00Z") - 1e-6));
    EXPECT_FALSE(t->at(at("2027-01-01T00:04:01Z")));
}

TEST(PointingTable, EveryFaultNamesItsLine) {
    const std::string row = "2027-01-01T00:00:00Z 10 20\n";
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "a table needs two rows at least"},
        {"# nothing\n" + row, "a table needs two rows at least"},
        {row + "2027-01-01T00:01:00Z 10\n", "line 2: not the three columns time azimuth elevation"},
        {row + "2027-01-01T00:01:00Z 10 20 30\n",
         "line 2: not the three columns time azimuth elevation"},
        {"2027-01-01 00:00:00 10 20\n", "line 1: not the three columns time azimuth elevation"},
        {"yesterday 10 20\n",
         "line 1: the time is not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-02-30T00:00:00Z 10 20\n", "line 1: the time is no such date"},
        {"2027-01-01T00:00:00Z ten 20\n", "line 1: the azimuth is not a number"},
        {"2027-01-01T00:00:00Z 360 20\n", "line 1: the azimuth is not 0 to 360"},
        {"2027-01-01T00:00:00Z -0.5 20\n", "line 1: the azimuth is not 0 to 360"},
        {"2027-01-01T00:00:00Z 10 nan\n", "line 1: the elevation is not a number"},
        {"2027-01-01T00:00:00Z 10 91\n", "line 1: the elevation is not -90 to 90"},
        {row + row, "line 2: the time is not after the row before"},
        {row + "2026-12-31T23:59:59Z 10 20\n", "line 2: the time is not after the row before"},
        {row + "2027-01-01T00:01:00Z 10 20\x1b]0;x\x07\n",
         "line 2: a byte that is not printable text"},
    };
    for (const auto& c : cases) {
        const host::Result<PointingTable> t = PointingTable::read(c.text);
        EXPECT_FALSE(t) << c.text;
        EXPECT_EQ(t.reason(), c.reason) << c.text;
    }
}

TEST(PointingTable, AWeekAtOneRowASecondAndNoMore) {
    std::string text;
    text.reserve((max_pointing_rows + 1) * 30);
    const double start = at("2027-01-01T00:00:00Z");
    // The bound is inclusive, so one row too many is written. Each time is counted from start, not
    // from the row before, so rounding does not pile up.
    for (std::size_t k = 0; k <= max_pointing_rows; ++k)
        text += format_utc(start + static_cast<double>(k) / 86400.0) + " 1 2\n";
    const host::Result<PointingTable> t = PointingTable::read(text);
    EXPECT_FALSE(t);
    EXPECT_EQ(t.reason(), "line " + std::to_string(max_pointing_rows + 1) + ": more than " +
                              std::to_string(max_pointing_rows) + " rows");
    // The search starts before the final newline, so it finds the one that ends the row before,
    // and the + 1 keeps that newline.
    text.resize(text.rfind('\n', text.size() - 2) + 1);  // the last row taken away
    const host::Result<PointingTable> week = PointingTable::read(text);
    ASSERT_TRUE(week) << week.reason();
    EXPECT_EQ(week->size(), max_pointing_rows);
}

}  // namespace
}  // namespace pointing
