#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dishcal/calibration.h"
#include "dishcal/line_front.h"

namespace dishcal {
namespace {

TEST(Conversions, DegreesMinutesRoundingAndShownOffsets) {
    enum Kind { deg_min, fix, offset };
    struct Case {
        Kind kind;
        double in;
        double want;  // the converted value, the rounded value or the shown offset
        int rc;       // convert_deg_min_to_deg only
    };
    const Case cases[] = {
        {deg_min, 38.30, 38.5, 0},
        {deg_min, -95.15, -95.25, 0},
        {deg_min, -0.30, -0.5, 0},
        {deg_min, 38.61, 38.61, 1},  // more than 60 minutes: left as it was
        {deg_min, 91.00, 91.0, 0},   // converts; the latitude limit refuses it later
        // Exactly 60 minutes is a whole degree, whatever the binary value of the entry.
        {deg_min, 1.60, 2.0, 0},
        {deg_min, 10.60, 11.0, 0},
        {deg_min, 20.60, 21.0, 0},
        {deg_min, 38.60, 39.0, 0},
        {deg_min, 89.60, 90.0, 0},
        {deg_min, -1.60, -2.0, 0},
        {deg_min, -179.60, -180.0, 0},
        {deg_min, 38.599, 38.0 + 59.9 / 60.0, 0},  // 59.9 minutes
        {deg_min, 38.601, 38.601, 1},              // 60.1 minutes
        {deg_min, 1.61, 1.61, 1},
        {deg_min, 38.6000001, 38.6000001, 1},
        {fix, 2.5, 3, 0},
        {fix, -2.5, -3, 0},
        {fix, 2.49, 2, 0},
        {fix, -2.49, -2, 0},
        {fix, 1e12, 2147483647, 0},  // beyond 32 bits: the nearest end, not a wrapped value
        {fix, -1e12, -2147483648.0, 0},
        {offset, -1.4, 65535, 0},
        {offset, -250.6, 65285, 0},
        {offset, 40000, 65535, 0},  // out of range
        {offset, 32766.4, 32766, 0},
        {offset, -32766.4, 32770, 0},
        {offset, -32767, 65535, 0},
        {offset, 0.4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " of " << c.in);
        switch (c.kind) {
            case deg_min: {
                double x = c.in;
                EXPECT_EQ(convert_deg_min_to_deg(x), c.rc);
                EXPECT_NEAR(x, c.want, 1e-9);
                break;
            }
            case fix:
                EXPECT_EQ(long_fix(c.in), c.want);
                break;
            case offset:
                EXPECT_EQ(shown_offset(c.in), c.want);
                break;
        }
    }
}

class Fit : public ::testing::Test {
  protected:
    Fit() {
        c.azim1_deg = -100.0;
        c.azim2_deg = 200.0;
        c.azim1_cnt = 10000;
        c.azim2_cnt = 40000;
        c.azim1_rad = -0.1745;
        c.azim2_rad = 0.3491;
        c.elev1_deg = 100.0;
        c.elev2_deg = 300.0;
        c.elev1_cnt = 20000;
        c.elev2_cnt = 30000;
        c.elev1_rad = 0.1745;
        c.elev2_rad = 0.5236;
    }
    Calibration c;
};

TEST_F(Fit, AzimuthLineThroughBothSatellites) {
    ASSERT_EQ(c.compute_results(), 0);
    EXPECT_DOUBLE_EQ(c.azim_offset, 20000.0);
    EXPECT_DOUBLE_EQ(c.azim_scale, 10000.0);
    const auto shown = c.shown_results();
    EXPECT_EQ(shown[0], 10000);
    EXPECT_EQ(shown[1], 20000);
    EXPECT_EQ(shown[4], long_fix(30000 / (0.3491 + 0.1745)));
}

// The elevation line's count at zero is 15000 (50 counts a tenth): the offset is its negative.
TEST_F(Fit, ElevationOffsetHasTheOppositeSign) {
    ASSERT_EQ(c.compute_results(), 0);
    EXPECT_DOUBLE_EQ(c.elev_offset, -15000.0);
    EXPECT_DOUBLE_EQ(c.elev_scale, 5000.0);
    const auto shown = c.shown_results();
    EXPECT_EQ(shown[2], 5000);
    EXPECT_EQ(shown[3], 65536 - 15000);
    EXPECT_EQ(shown[5], long_fix(-10000 / (0.1745 - 0.5236)));  // no absolute value
}

TEST_F(Fit, GainFromTheSecondSatelliteWhenTheFirstIsAtZero) {
    c.azim1_deg = 0.0;
    c.elev1_deg = 0.0;
    ASSERT_EQ(c.compute_results(), 0);
    EXPECT_DOUBLE_EQ(c.azim_offset, 10000.0);
    EXPECT_DOUBLE_EQ(c.azim_scale, 15000.0);  // |(40000 - 10000) * 100 / 200|
    EXPECT_DOUBLE_EQ(c.elev_offset, -20000.0);
    EXPECT_DOUBLE_EQ(c.elev_scale, 10000.0 / 3.0);
}

TEST_F(Fit, SatellitesTooCloseTogether) {
    c.azim2_deg = c.azim1_deg + 5e-7;
    EXPECT_EQ(c.compute_results(), 1);
    c.azim2_deg = 200.0;
    c.elev2_deg = c.elev1_deg - 5e-7;
    EXPECT_EQ(c.compute_results(), 2);
}

// The eight entries of a site in Kansas and two satellites.
const std::vector<std::string> site_entries = {"38.30", "-95.15", "-101.0", "23000",
                                               "31000", "-125.0", "41000",  "27000"};

struct LineRun {
    int status;
    std::string out, err;
};

LineRun run_lines(const std::string& input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = run_line_calculator(in, out, err);
    return {status, out.str(), err.str()};
}

// Each entry is tried for one field, after valid entries for the fields before it and before
// a valid fallback: the line shown for the field tells which of the two was taken.
TEST(EntryAcceptance, SameRulesForEveryFront) {
    struct Case {
        std::size_t field;  // index into site_entries
        const char* line;
        const char* shown;  // nullptr: refused, the fallback was taken
    };
    const std::string fallback[] = {"10.00", "-10.00", "-10.0", "1000",
                                    "1000",  "-10.0",  "1000",  "1000"};
    const std::string fallback_shown[] = {"  10.00", " -10.00", " -10.00", "   1000",
                                          "   1000", " -10.00", "   1000", "   1000"};
    const std::string label[] = {
        "Antenna Latitude:",          "Antenna Longitude:",           "Satellite 1 Longitude:",
        "Satellite 1 Azimuth Count:", "Satellite 1 Elevation Count:", "Satellite 2 Longitude:",
        "Satellite 2 Azimuth Count:", "Satellite 2 Elevation Count:"};
    const Case cases[] = {
        {0, "+12.5", "  12.50"},
        {0, ".5", "   0.50"},
        {0, "12abc", "  12.00"},
        {0, "-89.59", " -89.59"},
        {0, "1.5e1", "  15.00"},
        {0, "x12", nullptr},
        {0, "", nullptr},
        {0, " 38.30", nullptr},  // leading blank
        {0, "38.61", nullptr},   // 61 minutes
        {0, "91.00", nullptr},   // beyond 90 degrees
        {0, "-", nullptr},
        {0, ".", nullptr},
        {0, "+", nullptr},
        {0, "+.e5", nullptr},
        {0, "+nan", nullptr},
        {0, "+inf", nullptr},
        {0, "1e999", nullptr},
        {1, "-180.00", "-180.00"},
        {1, "180.01", nullptr},   // 180 degrees and a minute
        {2, "38.61", "  38.61"},  // a satellite's longitude is decimal degrees
        {2, "-180.0", "-180.00"},
        {2, "180.1", nullptr},
        {3, "39", nullptr},
        {3, "40", "     40"},
        {3, "65000", "  65000"},
        {3, "65001", nullptr},
        {3, "+4000", "   4000"},
        {3, "400.9", "    400"},
        {3, ".5", nullptr},          // a count does not start with a point
        {3, "4294967336", nullptr},  // 2^32 + 40: would wrap round to 40
        {4, "-40", nullptr},
        {7, "65000x", "  65000"},
        {0, "1.60", "   1.60"},
        {0, "38.60", "  38.60"},  // 60 minutes
        {0, "38.599", "  38.60"},
        {0, "89.60", "  89.60"},
        {0, "89.61", nullptr},
        {1, "-179.60", "-179.60"},
        // A decimal comma does not read as the number before it.
        {0, "38,30", nullptr},
        {1, "-95,15", nullptr},
        {2, "-101,0", nullptr},
        {3, "41,000", nullptr},
        {0, "38,", "  38.00"},
        {0, "38, 30", "  38.00"},  // no digit right after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "field " << c.field << " entry \"" << c.line << "\"");
        std::string input;
        for (std::size_t i = 0; i < c.field; ++i) input += site_entries[i] + "\n";
        input += std::string(c.line) + "\n" + fallback[c.field] + "\n";
        const LineRun r = run_lines(input);

        std::string want = label[c.field];
        want.resize(29, ' ');
        want += c.shown ? std::string(c.shown) : fallback_shown[c.field];
        EXPECT_NE(r.out.find(want + "\n"), std::string::npos) << r.out;
        const std::string note = "dishcal: line " + std::to_string(c.field + 1) + " refused for " +
                                 label[c.field].substr(0, label[c.field].size() - 1);
        if (c.shown)
            EXPECT_EQ(r.err.find(note), std::string::npos) << r.err;
        else
            EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
    }
}

TEST(LineFront, SaysWhyADecimalCommaIsRefused) {
    const LineRun r = run_lines("38,30\n");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "dishcal: line 1 refused for Antenna Latitude: a comma in the number (decimals "
              "follow a point)\n");
}

// 38.60 is 39 degrees: the results are those of 39.00.
TEST(LineFront, SixtyMinutesGiveTheResultsOfTheNextDegree) {
    std::vector<std::string> entries = site_entries;
    auto results = [&](const std::string& latitude) {
        entries[0] = latitude;
        std::string input;
        for (const std::string& e : entries) input += e + "\n";
        const LineRun r = run_lines(input);
        EXPECT_EQ(r.status, 0) << latitude << r.err;
        return r.out.substr(r.out.find("Display Az Gain:"));
    };
    EXPECT_EQ(results("38.60"), results("39.00"));
    EXPECT_EQ(results("20.60"), results("21.00"));
}

TEST(LineFront, LongLinesAreCutAtTheScreensLength) {
    // 999 characters are taken: the number that starts the line is what counts, however long.
    const LineRun r = run_lines(std::string(2000, '1') + "\n12.00\n");
    EXPECT_NE(r.out.find("Antenna Latitude:              12.00\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "dishcal: line 1 refused for Antenna Latitude\n"
              "dishcal: input ended before Antenna Longitude\n");
}

TEST(LineFront, CalculationErrorsEndWithStatusOne) {
    struct Case {
        const char* sat1;
        const char* sat2;
        const char* message;
    };
    const Case cases[] = {
        {"-101.0", "-101.0", "\n Error 1\n*** Choose satellites with more seperation !!!!\n"},
        // Symmetric about the site (95.25 west): the same elevation.
        {"-85.0", "-105.5", "\n Error 2\n*** Choose at least one different satellite !!!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> e = site_entries;
        e[2] = c.sat1;
        e[5] = c.sat2;
        std::string input;
        for (const auto& s : e) input += s + "\n";
        const LineRun r = run_lines(input);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(
            r.out.ends_with("Satellite 2 Elevation Count:   27000\n" + std::string(c.message)))
            << r.out;
        EXPECT_EQ(r.out.find("Display"), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
}  // namespace dishcal
