/*
 * Plays scripted keys to the screen calculator on a fake platform and compares the screen with the
 * expected text, row by row. A script that answers all prompts lets the calculator return its
 * status. A shorter one ends in host::Stalled, which leaves the screen as it stood at the waiting
 * prompt, so help texts, cursor and refused entries can be examined there.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "dishcal/screen_front.h"
#include "dishcal/texts.h"
#include "host/testing/fake_platform.h"

namespace dishcal {
namespace {

// Splits a help text into the lines the message area shows.
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A newline at the very end adds no empty last line, since start then equals the size: "a\n"
    // gives one line, "a\n\nb" gives three.
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        // substr takes a count, so npos takes the rest of the text when no newline follows.
        out.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

class Screen : public ::testing::Test {
  protected:
    // Runs the calculator on the scripted keys; nullopt when it waits for more.
    std::optional<int> run() {
        try {
            return run_screen_calculator(p.console);
        } catch (const host::Stalled&) {
            // The platform is a member of the fixture, so the screen can still be read after the
            // exception.
            return std::nullopt;
        }
    }
    std::string row(int r) const { return p.screen.text(r); }
    // The text of a row from column 30, without the blanks on its right.
    std::string value(int screen_row) const {
        std::string s = p.screen.text(screen_row, value_col);
        // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // string is erased. Blanks on the left stay, which lets the tests check right alignment.
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    // The message area shows exactly these lines (trailing blanks included), nothing else.
    void expect_message(std::string_view text) const {
        const auto lines = lines_of(text);
        for (int r = 0; r < 5; ++r) {
            // Rows past the end of the text are expected blank, so remains of a longer earlier
            // message fail the test: a three-line text fills rows 21 to 23 and needs 24 and 25
            // empty.
            std::string want = r < static_cast<int>(lines.size()) ? lines[r] : "";
            want.resize(80, ' ');
            EXPECT_EQ(row(21 + r), want) << "screen row " << 21 + r;
        }
    }

    host::testing::FakePlatform p;
};

TEST_F(Screen, WholeRunShowsTheSixResults) {
    // Ten entries answer eight prompts: x38 and 65001 are refused and must leave no trace in the
    // values below.
    p.keys.type("x38\r38.30\r-95.15\r-101.0\r65001\r23000\r31000\r-125.0\r41000\r27000\r");
    ASSERT_EQ(run(), 0);

    EXPECT_TRUE(row(1).starts_with(std::string(banner)));
    for (const Label& l : labels) {
        std::string want(l.text);
        want.resize(value_col - 1, ' ');
        // Label rows are counted from two rows further down the screen: label row 1 is screen row
        // 3. Only the columns left of the values are compared here.
        EXPECT_EQ(p.screen.text(l.row + 2, 1, value_col - 1), want);
    }
    const std::vector<std::pair<int, std::string>> values = {
        {3, "  38.30"},
        {4, " -95.15"},
        {6, "-101.00"},
        {7, "  23000"},
        {8, "  31000"},
        {10, "-125.00"},
        {11, "  41000"},
        {12, "  27000"},
        // Gains, offsets and constants of this site (an independent evaluation of the model).
        {14, "   5394"},
        {15, "  18043"},
        {16, "   4326"},
        {17, "  54009"},
        {18, "  30908"},
        {19, "  24785"},
    };
    for (const auto& [r, v] : values) EXPECT_EQ(value(r), v) << "screen row " << r;
    // The blank rows under the banner, between the groups, and between the results and the message
    // area.
    for (int r : {2, 5, 9, 13, 20}) EXPECT_EQ(row(r), std::string(80, ' '));

    expect_message(terminate_msg);
    // The console area must be the whole 80 by 25 screen again when the calculator returns.
    EXPECT_EQ(p.console.area(), (host::Area{1, 1, 80, 25}));
    EXPECT_EQ(p.screen.cursor_row, 24);
    EXPECT_EQ(p.screen.cursor_col, 1);
}

TEST_F(Screen, RefusedEntryIsAskedForAgainInPlaceWithItsHelp) {
    // Entries are degrees.minutes, so 38.61 would mean 61 minutes. The run stalls because the same
    // prompt is waiting again.
    p.keys.type("38.61\r");
    ASSERT_EQ(run(), std::nullopt);
    expect_message(ant_lat_msg);
    EXPECT_EQ(value(3), "");
    EXPECT_EQ(p.screen.cursor_row, 3);
    EXPECT_EQ(p.screen.cursor_col, value_col);
}

TEST_F(Screen, EachPromptShowsItsHelpTextAtColumn30) {
    struct Case {
        const char* keys;
        std::string_view msg;
        int screen_row;
    };
    // The keys of a case answer the prompts before the one under test, so an empty script stops at
    // the first.
    const Case cases[] = {
        {"", ant_lat_msg, 3},
        {"38.30\r", ant_lon_msg, 4},
        {"38.30\r-95.15\r", sat_lon_msg, 6},  // five lines: the whole area
        {"38.30\r-95.15\r-101.0\r", sat_azim_msg, 7},
        {"38.30\r-95.15\r-101.0\r23000\r", sat_elev_msg, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Each case starts from an empty screen and a new key script, so the fixture's own
        // platform is not used.
        host::testing::FakePlatform fresh;
        fresh.keys.type(c.keys);
        try {
            run_screen_calculator(fresh.console);
            // Stalling is the expected end here, which is why the catch below is empty; a normal
            // return is the failure.
            ADD_FAILURE() << "the calculator did not wait";
        } catch (const host::Stalled&) {
        }
        const auto lines = lines_of(c.msg);
        for (std::size_t i = 0; i < 5; ++i) {
            std::string want = i < lines.size() ? lines[i] : "";
            want.resize(80, ' ');
            EXPECT_EQ(fresh.screen.text(21 + static_cast<int>(i)), want);
        }
        EXPECT_EQ(fresh.screen.cursor_row, c.screen_row);
        EXPECT_EQ(fresh.screen.cursor_col, value_col);
    }
}

// An entry wider than its row runs on into the rows below while it is typed; once it is read
// those rows show their labels again.
TEST_F(Screen, LongEntryDoesNotGarbleTheRowsBelow) {
    // From column 30 a row has 51 columns left, so 300 digits need 249 more, which is over three
    // further rows. The second entry then answers the same prompt.
    p.keys.type(std::string(300, '1') + "\r38.30\r");
    ASSERT_EQ(run(), std::nullopt);
    EXPECT_EQ(value(3), "  38.30");
    for (int r = 4; r <= 19; ++r) {
        std::string want(label_of(r - 2));
        want.resize(80, ' ');
        // The full width is compared, so a digit left in the value columns fails as well as a
        // damaged label.
        EXPECT_EQ(row(r), want) << "screen row " << r;
    }
}

TEST_F(Screen, CalculationErrorsClearTheDataAreaAndEndWithStatusOne) {
    struct Case {
        const char* keys;
        const char* line1;
        const char* line2;
    };
    // The first case puts both satellites at one longitude. In the second, the site at 95 degrees
    // 15 minutes is at 95.25, and 85.0 and 105.5 lie 10.25 degrees to either side, so by symmetry
    // both satellites stand at the same elevation.
    const Case cases[] = {
        {"38.30\r-95.15\r-101.0\r23000\r31000\r-101.0\r41000\r27000\r", " Error 1",
         "*** Choose satellites with more seperation !!!!"},
        {"38.30\r-95.15\r-85.0\r23000\r31000\r-105.5\r41000\r27000\r", " Error 2",
         "*** Choose at least one different satellite !!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line1);
        host::testing::FakePlatform fresh;
        fresh.keys.type(c.keys);
        EXPECT_EQ(run_screen_calculator(fresh.console), 1);
        auto padded = [](std::string s) {
            s.resize(80, ' ');
            return s;
        };
        EXPECT_EQ(fresh.screen.text(3), padded(""));
        EXPECT_EQ(fresh.screen.text(4), padded(c.line1));
        EXPECT_EQ(fresh.screen.text(5), padded(c.line2));
        // This range takes in the message area, so the last help text must be gone too.
        for (int r = 6; r <= 25; ++r) EXPECT_EQ(fresh.screen.text(r), padded("")) << r;
    }
}

}  // namespace
}  // namespace dishcal
