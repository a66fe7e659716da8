/*
 * Checks that UTC texts become Julian dates and come back as text, and that other texts are
 * refused with a fixed reason. The first test feeds the result of parse_utc() to format_utc(), so
 * its table also shows the normal form that shorter spellings are brought to.
 */
#include "pointing/utc_time.h"

#include <gtest/gtest.h>

#include <string>

namespace pointing {
namespace {

TEST(UtcTime, KnownDatesAndTheirText) {
    // Julian dates from the almanac's tables: J2000.0 is 2451545.0 at 12 h on 1 January 2000.
    const struct {
        const char* text;
        double jd;
        const char* formatted;
    } cases[] = {
        {"2000-01-01T12:00:00Z", 2451545.0, "2000-01-01T12:00:00Z"},
        {"1970-01-01T00:00:00Z", 2440587.5, "1970-01-01T00:00:00Z"},
        {"2000-01-01 12:00", 2451545.0, "2000-01-01T12:00:00Z"},
        {"2024-02-29T06:00:00", 2460369.75, "2024-02-29T06:00:00Z"},
        {"1957-10-04T19:28:34.5Z", 2436116.3115104167, "1957-10-04T19:28:35Z"},
        {"2100-03-01T00:00:00Z", 2488128.5, "2100-03-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const host::Result<double> t = parse_utc(c.text);
        ASSERT_TRUE(t) << t.reason();
        // 1e-8 of a day is 0.00086 s, well above the spacing of doubles near 2.4 million, which is
        // about 40 microseconds.
        EXPECT_NEAR(*t, c.jd, 1e-8);
        // Whole seconds are written, rounded and not cut: 34.5 comes back as 35.
        EXPECT_EQ(format_utc(*t), c.formatted);
    }
}

TEST(UtcTime, WhatIsNotAUtcTimeIsRefused) {
    // A text of the right form can still be refused: 2027 has no 29 February, and 23:59:60 is
    // turned down even for the leap second that ended 2016.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-01-31", "not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-01-31T12:00:00+01:00", "not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-1-31T12:00:00Z", "not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-01-31T12:00:0", "not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-01-31T12:00:00.", "not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-01-31T12:00:00.5x", "not a UTC time of the form 2027-01-31T12:00:00Z"},
        {"2027-02-29T00:00:00Z", "no such date"},
        {"2027-13-01T00:00:00Z", "no such date"},
        {"2027-01-31T24:00:00Z", "no such time of day"},
        {"2016-12-31T23:59:60Z", "no such time of day"},
        {"1899-12-31T00:00:00Z", "the year is not 1900 to 2199"},
    };
    for (const auto& c : cases) {
        const host::Result<double> t = parse_utc(c.text);
        EXPECT_FALSE(t) << c.text;
        EXPECT_EQ(t.reason(), c.reason) << c.text;
    }
}

}  // namespace
}  // namespace pointing
