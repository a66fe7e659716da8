/*
 * Checks how a Screen stacks windows: opening one saves the cells it will cover, shadow included,
 * in a shared buffer and then draws, and closing puts them back. Windows therefore have to close
 * in the reverse of the order they opened, and many tests end by comparing the whole screen with a
 * copy taken at the start. Refused windows must leave both the level and the screen alone. The
 * remaining tests cover what goes on top of that: boxes and frames, titles, text placed relative
 * to the top window, and the growing effect, which is watched through the screens presented while
 * the program waits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "screen_fixture.h"

namespace panel {
namespace {

using host::make_cell;
using WindowsTest = testing::ScreenTest;

// Corner and edge characters of the single-line frame, the same bytes as style 1 in the frame
// table further down. box_on depends on the upper left and lower right corners.
constexpr std::uint8_t ul = 0xDA, hz = 0xC4, ur = 0xBF, vt = 0xB3, ll = 0xC0, lr = 0xD9;

// Row and column are the upper left corner on the screen, counted from 1. The defaulted comparison
// lets whole lists of boxes be compared in one expectation.
struct Box {
    int row, column, height, width;
    friend bool operator==(const Box&, const Box&) = default;
};
// Lets a failed expectation name the box, for instance 13x30 at (4,10).
std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << b.height << "x" << b.width << " at (" << b.row << "," << b.column << ")";
}

// The single-line box on a screen, found by its two corners (there is at most one).
std::optional<Box> box_on(const host::CellScreen& s) {
    // Both stay empty until their character turns up, so a screen with half a box gives no result
    // instead of a wrong size. If a corner character occurred twice, the later one in reading
    // order would win, which is why the screen may hold only one box.
    std::optional<std::pair<int, int>> top_left, bottom_right;
    for (int r = 1; r <= host::screen_rows; ++r) {
        for (int c = 1; c <= host::screen_cols; ++c) {
            if (s.char_at(r, c) == ul) top_left = {r, c};
            if (s.char_at(r, c) == lr) bottom_right = {r, c};
        }
    }
    if (!top_left || !bottom_right) return std::nullopt;
    // Both corners belong to the box, hence the + 1: corners at 4,10 and 16,39 give 16 - 4 + 1 =
    // 13 rows and 39 - 10 + 1 = 30 columns.
    return Box{top_left->first, top_left->second, bottom_right->first - top_left->first + 1,
               bottom_right->second - top_left->second + 1};
}

TEST_F(WindowsTest, FirstWindowSavesItsRegionFromTheStartOfTheBuffer) {
    fill_pattern();
    const auto original = p.screen.cells();
    scr.open_window(1, 1, 18, 76, 0x70, frame::single, 0, 0);
    ASSERT_EQ(scr.window_level(), 1);
    // Level 1 is the first window's entry, and the entry above the top one already tells where the
    // next window's share will begin: 2 x 18 x 76 + 1 = 2737.
    EXPECT_EQ(scr.window_stack()[1].save_start, 0);
    EXPECT_EQ(scr.window_stack()[2].save_start, 2737);
    // The buffer packs the window's rows 76 cells apart while the screen keeps them 80 apart, so
    // the same cell has a different index on each side.
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 76; ++c)
            ASSERT_EQ(scr.save_buffer()[r * 76 + c], original[r * 80 + c]) << r << "," << c;
    EXPECT_EQ(p.screen.at(1, 1), make_cell(ul, 0x70));
    EXPECT_EQ(p.screen.at(18, 76), make_cell(lr, 0x70));
    EXPECT_EQ(p.screen.at(2, 2), make_cell(' ', 0x70));
    EXPECT_EQ(p.screen.at(1, 77), original[76]);  // column 77 is not the window's

    scr.close_window();
    EXPECT_EQ(scr.window_level(), 0);
    EXPECT_EQ(p.screen.cells(), original);
}

// Each open window holds twice the cells it covers, plus one, of the 8001 cells that keep what
// the windows cover (a window with a shadow covers one row and two columns more). After two
// full-screen windows 1599 are left: a third window opens when its share fits in them, and one
// that would not fit is refused with nothing changed on the screen.
TEST_F(WindowsTest, AWindowIsRefusedExactlyWhenItsShareOfTheSaveBufferDoesNotFit) {
    struct Case {
        int height, width, shadow;
        bool opens;
    };
    for (const Case& c : std::vector<Case>{{17, 47, 0, true},    // 2 x 799 + 1 = 1599
                                           {17, 48, 0, false},   // 1633
                                           {18, 47, 0, false},   // 1693
                                           {16, 45, 1, true},    // covers 17 x 47
                                           {16, 46, 1, false},   // covers 17 x 48
                                           {16, 45, 2, true},    // covers 17 x 47
                                           {17, 45, 2, false}})  // covers 18 x 47
    {
        // Each case needs its own platform and screen, since the two full-width windows opened
        // below have to find the save buffer empty.
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        s.open_window(1, 1, 20, 80, 0x70, frame::single, 0, 0);
        s.open_window(2, 1, 20, 80, 0x70, frame::single, 0, 0);
        const auto before = fp.screen.cells();
        const std::string what = std::to_string(c.height) + "x" + std::to_string(c.width) +
                                 " shadow " + std::to_string(c.shadow);
        if (c.opens) {
            s.open_window(3, 5, c.height, c.width, 0x70, frame::single, c.shadow, 0);
            EXPECT_EQ(s.window_level(), 3) << what;
            // Proves the window was really drawn; otherwise the comparison after closing would
            // hold even if nothing had happened.
            EXPECT_NE(fp.screen.cells(), before) << what;
            s.close_window();
            EXPECT_EQ(fp.screen.cells(), before) << what;
        } else {
            // The refusal has to come before any drawing or change of level, as the two checks
            // after it confirm.
            EXPECT_THROW(s.open_window(3, 5, c.height, c.width, 0x70, frame::single, c.shadow, 0),
                         ScreenError)
                << what;
            EXPECT_EQ(s.window_level(), 2) << what;
            EXPECT_EQ(fp.screen.cells(), before) << what;
        }
    }
}

TEST_F(WindowsTest, WindowsClosedInReverseOrderLeaveTheScreenAsBefore) {
    fill_pattern();
    const auto original = p.screen.cells();
    scr.open_window(19, 1, 7, 76, 0x70, frame::single, 0, 1);
    // Taken while just the bottom window is open. The third window lies wholly over the second, so
    // what it saved is the second window's cells, and both must be closed before this picture can
    // return.
    const auto with_one = p.screen.cells();
    scr.open_window(1, 1, 18, 76, 0x70, frame::single, 0, 1);
    scr.open_window(4, 10, 13, 30, 0x70, frame::single, 2, 1);
    scr.close_window();
    scr.close_window();
    EXPECT_EQ(p.screen.cells(), with_one);
    scr.close_window();
    EXPECT_EQ(p.screen.cells(), original);
    EXPECT_EQ(scr.window_level(), 0);
}

TEST_F(WindowsTest, ShadowIsBlackBesideAndUnderTheWindowAndIsRestored) {
    struct Case {
        int shadow;
        int side_column;   // first of the two shadow columns beside the window
        int under_column;  // first column of the shadow row under the window
    };
    // The window covers rows 5 to 10 and columns 10 to 29. Shadow 1 falls to the left, with
    // columns 8 and 9 beside it and 8 to 27 under it; shadow 2 falls to the right, with columns 30
    // and 31 beside it and 12 to 31 under it. The row under the window is 11 in both cases.
    const int row = 5, col = 10, height = 6, width = 20;
    for (const Case& c :
         std::vector<Case>{{0, 0, 0}, {1, col - 2, col - 2}, {2, col + width, col + 2}}) {
        fill_pattern();
        const auto original = p.screen.cells();
        scr.open_window(row, col, height, width, 0x70, frame::single, c.shadow, 0);
        // Rows 4 to 12 and columns 7 to 32 reach one cell beyond either shadow, so a shadow that
        // is too long or too wide shows up as a changed pattern cell.
        for (int r = row - 1; r <= row + height + 1; ++r) {
            for (int k = col - 3; k <= col + width + 2; ++k) {
                const bool in_window = r >= row && r < row + height && k >= col && k < col + width;
                // The side shadow starts one row below the window's top, so the cells beside row 5
                // keep the pattern.
                const bool beside = c.shadow != 0 && r > row && r < row + height &&
                                    k >= c.side_column && k < c.side_column + 2;
                const bool under = c.shadow != 0 && r == row + height && k >= c.under_column &&
                                   k < c.under_column + width;
                if (in_window) continue;
                const host::Cell want = beside || under
                                            ? make_cell(' ', 0)
                                            : original[host::CellScreen::index_of(r, k)];
                EXPECT_EQ(p.screen.at(r, k), want)
                    << "shadow " << c.shadow << " at " << r << "," << k;
            }
        }
        scr.close_window();
        EXPECT_EQ(p.screen.cells(), original) << "shadow " << c.shadow;
    }
}

TEST_F(WindowsTest, PrintAtIsRelativeToTheTopWindow) {
    scr.print_at(3, 5, "x");  // no window: screen position, black on black
    EXPECT_EQ(p.screen.at(3, 5), make_cell('x', 0));

    scr.open_window(4, 10, 13, 30, 0x70, frame::single, 0, 0);
    // Offsets are added to the window's corner: 4 + 2 = 6 and 10 + 3 = 13. Offset 0 is the border
    // itself, so text inside a frame starts at 1.
    scr.print_at(2, 3, "PORT #:");
    EXPECT_EQ(p.screen.text(6, 13, 7), "PORT #:");
    EXPECT_EQ(p.screen.attr_at(6, 13), 0x70);
    scr.print_at(0, 0, "*");  // the corner itself
    EXPECT_EQ(p.screen.char_at(4, 10), '*');

    // A second window takes over both the origin and the attribute: 10 + 1 and 40 + 1, in 0x1E.
    // Closing it hands them back to the first window, so the same offsets then mean 5,11 in 0x70.
    scr.open_window(10, 40, 5, 10, 0x1E, frame::single, 0, 0);
    scr.print_at(1, 1, "in");
    EXPECT_EQ(p.screen.at(11, 41), make_cell('i', 0x1E));
    scr.close_window();
    scr.print_at(1, 1, "out");
    EXPECT_EQ(p.screen.at(5, 11), make_cell('o', 0x70));
}

TEST_F(WindowsTest, TitlesSitOnTheBordersAtTheirPositions) {
    struct Case {
        int position, row, column;
    };
    const std::string_view title = "SatList";
    // Positions 1 to 3 are left, centre and right on the top border, 4 to 6 the same on the bottom
    // one. The window spans columns 62 to 76: left starts at 62 + 2 = 64, centre at 69 - 3 = 66,
    // and right at 68, so that its seven characters end at 74, two short of the corner.
    for (const Case& c : std::vector<Case>{
             {1, 1, 64}, {2, 1, 66}, {3, 1, 68}, {4, 13, 64}, {5, 13, 66}, {6, 13, 68}}) {
        // A new Screen starts with an empty window stack, so the windows of earlier cases, never
        // closed, do not count; clearing wipes what they drew.
        Screen s{p.platform};
        p.screen.clear();
        s.open_window(1, 62, 13, 15, 0x71, frame::single, 0, 0);
        s.window_title(c.position, title);
        EXPECT_EQ(p.screen.text(c.row, c.column, 7), title) << "position " << c.position;
        EXPECT_EQ(p.screen.attr_at(c.row, c.column), 0x71);
        // The border goes on right up to the title on either side.
        EXPECT_EQ(p.screen.char_at(c.row, c.column - 1), hz) << "position " << c.position;
        EXPECT_EQ(p.screen.char_at(c.row, c.column + 7), hz) << "position " << c.position;
    }
    // Just outside the range on either side: such a position draws nothing and raises no error.
    for (int position : {0, 7}) {
        Screen s{p.platform};
        p.screen.clear();
        s.open_window(1, 62, 13, 15, 0x71, frame::single, 0, 0);
        const auto before = p.screen.cells();
        s.window_title(position, title);
        EXPECT_EQ(p.screen.cells(), before) << "position " << position;
    }
}

TEST_F(WindowsTest, GrowingFrameStepsOutFromTheCentre) {
    struct Case {
        Box window;
        std::vector<Box> steps;
    };
    // Each step adds one row above and below, and width / height + 1 columns on either side. For
    // 13 by 30 that is 30 / 13 + 1 = 3, so the width goes 6, 12, 18, 24, 30 from a first box of 3
    // by 6. A dimension that has reached its full size waits for the other: here the width is
    // complete at step five and the height at step six.
    const std::vector<Case> cases = {
        {{4, 10, 13, 30},
         {{9, 22, 3, 6},
          {8, 19, 5, 12},
          {7, 16, 7, 18},
          {6, 13, 9, 24},
          {5, 10, 11, 30},
          {4, 10, 13, 30}}},
        // 76 / 7 + 1 = 11 columns a step, held to 4.
        {{19, 1, 7, 76},
         {{21, 35, 3, 8},
          {20, 31, 5, 16},
          {19, 27, 7, 24},
          {19, 23, 7, 32},
          {19, 19, 7, 40},
          {19, 15, 7, 48},
          {19, 11, 7, 56},
          {19, 7, 7, 64},
          {19, 3, 7, 72},
          {19, 1, 7, 76}}},
    };
    for (const Case& c : cases) {
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        // Has to be attached before the window opens, because it records a screen whenever the
        // program waits and the steps are over once open_window returns.
        testing::PresentedScreens presented(fp);
        s.open_window(c.window.row, c.window.column, c.window.height, c.window.width, 0x70,
                      frame::single, 0, 1);
        std::vector<Box> steps;
        for (const auto& shot : presented.shots) {
            const auto box = box_on(shot.screen);
            ASSERT_TRUE(box) << c.window;
            steps.push_back(*box);
            // Each step is a whole box with a blank interior.
            EXPECT_EQ(shot.screen.char_at(box->row + 1, box->column + 1), ' ');
        }
        // Comparing the whole lists also checks the number of steps, so an extra or a skipped
        // presentation fails too.
        EXPECT_EQ(steps, c.steps) << c.window;
    }
}

TEST_F(WindowsTest, OpeningTheLargestWindowTakesAFractionOfASecond) {
    // The time is read from the fake platform's clock in microseconds. The exact equality at the
    // end relies on that clock standing still while nothing waits on it.
    const auto start = p.clock.now_us();
    scr.open_window(1, 1, 18, 76, 0x70, frame::single, 0, 1);
    const auto took_ms = (p.clock.now_us() - start) / 1000;
    EXPECT_GE(took_ms, 50);
    EXPECT_LE(took_ms, 300);

    const auto before = p.clock.now_us();
    scr.open_window(4, 10, 13, 30, 0x70, frame::single, 0, 0);  // not growing: at once
    EXPECT_EQ(p.clock.now_us(), before);
}

TEST_F(WindowsTest, SmallBoxesDrawNothing) {
    fill_pattern();
    const auto before = p.screen.cells();
    scr.draw_box(5, 5, 2, 10, 0x70, frame::single);
    scr.draw_box(5, 5, 10, 2, 0x70, frame::single);
    // Style 0 would otherwise blank the rectangle, so this shows that the minimum of three rows
    // and three columns is applied whatever the style.
    scr.draw_box(5, 5, 2, 10, 0x70, 0);
    EXPECT_EQ(p.screen.cells(), before);
}

TEST_F(WindowsTest, ThreeByThreeBoxIsEightFrameCharactersRoundOneBlank) {
    fill_pattern();
    scr.draw_box(5, 5, 3, 3, 0x70, frame::single);
    // The explicit conversions are needed because a brace list refuses narrowing, and values such
    // as 0xDA do not fit a signed char.
    EXPECT_EQ(p.screen.text(5, 5, 3), std::string({char(ul), char(hz), char(ur)}));
    EXPECT_EQ(p.screen.text(6, 5, 3), std::string({char(vt), ' ', char(vt)}));
    EXPECT_EQ(p.screen.text(7, 5, 3), std::string({char(ll), char(hz), char(lr)}));
    for (int r = 5; r <= 7; ++r)
        for (int c = 5; c <= 7; ++c) EXPECT_EQ(p.screen.attr_at(r, c), 0x70);
}

TEST_F(WindowsTest, FrameStylesUseTheirEightCharacters) {
    struct Case {
        int style;
        // In reading order: upper left, top, upper right, left side, right side, lower left,
        // bottom, lower right. Left and right, like top and bottom, have entries of their own even
        // though the styles listed repeat them.
        std::array<std::uint8_t, 8> chars;
    };
    for (const Case& c : std::vector<Case>{
             {1, {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9}},
             {2, {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}},
             {3, {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD}},
             {4, {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE}},
             {5, {0x11, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC}},
         }) {
        // Both calls must give the same border round rows 2 to 5 and columns 3 to 7. They differ
        // inside, in rows 3 and 4, columns 4 to 6: a box blanks those cells in its attribute, a
        // frame leaves them as they were.
        for (bool box : {true, false}) {
            fill_pattern();
            const auto before = p.screen.cells();
            if (box)
                scr.draw_box(2, 3, 4, 5, 0x1E, c.style);
            else
                scr.draw_frame(2, 3, 4, 5, 0x1E, c.style);
            const auto& f = c.chars;
            EXPECT_EQ(p.screen.at(2, 3), make_cell(f[0], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(2, 4), make_cell(f[1], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(2, 6), make_cell(f[1], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(2, 7), make_cell(f[2], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(3, 3), make_cell(f[3], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(4, 7), make_cell(f[4], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(5, 3), make_cell(f[5], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(5, 5), make_cell(f[6], 0x1E)) << c.style;
            EXPECT_EQ(p.screen.at(5, 7), make_cell(f[7], 0x1E)) << c.style;
            for (int r = 3; r <= 4; ++r)
                for (int k = 4; k <= 6; ++k)
                    EXPECT_EQ(p.screen.at(r, k),
                              box ? make_cell(' ', 0x1E) : before[host::CellScreen::index_of(r, k)])
                        << c.style << " box " << box;
            EXPECT_EQ(p.screen.at(6, 3), before[host::CellScreen::index_of(6, 3)]);
            EXPECT_EQ(p.screen.at(2, 8), before[host::CellScreen::index_of(2, 8)]);
        }
    }
}

TEST_F(WindowsTest, StyleWithoutAFrameBlanksABoxAndDrawsNoFrame) {
    // Values on both sides of the valid styles 1 to 5. An unknown style is not an error: the frame
    // call does nothing, while the box call blanks its full rectangle, border cells included.
    for (int style : {0, 6, 9}) {
        fill_pattern();
        const auto before = p.screen.cells();
        scr.draw_frame(2, 3, 4, 5, 0x1E, style);
        EXPECT_EQ(p.screen.cells(), before) << style;
        scr.draw_box(2, 3, 4, 5, 0x1E, style);
        for (int r = 1; r <= 6; ++r) {
            for (int k = 2; k <= 8; ++k) {
                const bool inside = r >= 2 && r <= 5 && k >= 3 && k <= 7;
                EXPECT_EQ(p.screen.at(r, k),
                          inside ? make_cell(' ', 0x1E) : before[host::CellScreen::index_of(r, k)])
                    << style << " at " << r << "," << k;
            }
        }
    }
}

TEST_F(WindowsTest, ClosingWithNoWindowOpenSaysSoAtTheCursor) {
    // gotoxy takes the column first, so the message starts in row 10, column 5; its 19 characters
    // end in column 23.
    p.console.gotoxy(5, 10);
    p.console.textattr(0x1E);
    scr.close_window();
    EXPECT_EQ(p.screen.text(10, 5, 19), "NO WINDOW TO REMOVE");
    EXPECT_EQ(p.screen.attr_at(10, 5), 0x1E);
    EXPECT_EQ(p.screen.attr_at(10, 23), 0x1E);
    EXPECT_EQ(p.screen.cursor_row, 11);  // followed by a line break
    EXPECT_EQ(p.screen.cursor_col, 1);
    EXPECT_EQ(scr.window_level(), 0);
    // Opening a window afterwards shows that the failed close did not take the level below zero:
    // the new one gets entry 1 and the start of the buffer.
    scr.open_window(2, 2, 3, 3, 0x70, frame::single, 0, 0);
    EXPECT_EQ(scr.window_stack()[1].save_start, 0);  // the stack is untouched
    EXPECT_EQ(scr.window_level(), 1);
}

TEST_F(WindowsTest, ThirtiethWindowIsRefusedAndTheStackStaysAsItWas) {
    fill_pattern();
    const auto original = p.screen.cells();
    // Each of these windows uses 2 x 3 x 4 + 1 = 25 cells, 725 for all 29, far below the buffer's
    // 8001. The next refusal can therefore come only from the limit on the number of windows.
    for (int i = 0; i < 29; ++i) scr.open_window(1 + i % 20, 1 + 2 * i, 3, 4, 0x70, 1, 0, 0);
    ASSERT_EQ(scr.window_level(), 29);
    const auto stack = scr.window_stack();
    const auto screen = p.screen.cells();
    EXPECT_THROW(scr.open_window(5, 5, 3, 4, 0x70, 1, 0, 0), ScreenError);
    EXPECT_EQ(scr.window_level(), 29);
    EXPECT_EQ(p.screen.cells(), screen);
    // Goes through the whole stack and not just the open levels, so a refused window that had
    // already filled in its own entry would be noticed.
    for (int level = 0; level < window_stack_entries; ++level) {
        EXPECT_EQ(scr.window_stack()[level].save_start, stack[level].save_start) << level;
        EXPECT_EQ(scr.window_stack()[level].top, stack[level].top) << level;
    }
    while (scr.window_level() > 0) scr.close_window();
    EXPECT_EQ(p.screen.cells(), original);
}

TEST_F(WindowsTest, WindowWhoseSavedRegionWouldNotFitIsRefused) {
    fill_pattern();
    const auto original = p.screen.cells();
    // 3201 + 3201 + 1599 cells: the buffer's 8001 exactly.
    scr.open_window(1, 1, 20, 80, 0x70, 1, 0, 0);
    scr.open_window(2, 1, 20, 80, 0x70, 1, 0, 0);
    scr.open_window(3, 3, 17, 47, 0x70, 1, 0, 0);
    // The next share would begin one past the last cell, so the buffer is exactly full and even a
    // window of one cell, which needs 2 x 1 + 1 = 3, is refused.
    EXPECT_EQ(scr.window_stack()[4].save_start, save_buffer_cells);
    const auto screen = p.screen.cells();
    EXPECT_THROW(scr.open_window(5, 5, 1, 1, 0x70, 1, 0, 0), ScreenError);
    EXPECT_EQ(scr.window_level(), 3);
    EXPECT_EQ(p.screen.cells(), screen);
    scr.close_window();
    // Closing the third window frees its 1599 cells. One column more needs 2 x 17 x 48 + 1 = 1633
    // and is still too much.
    EXPECT_THROW(scr.open_window(3, 3, 17, 48, 0x70, 1, 0, 0), ScreenError);
    EXPECT_EQ(scr.window_level(), 2);
    scr.open_window(3, 3, 17, 47, 0x70, 1, 0, 0);  // the same one again fits
    while (scr.window_level() > 0) scr.close_window();
    EXPECT_EQ(p.screen.cells(), original);
}

TEST_F(WindowsTest, WindowOfNoSizeIsRefused) {
    // One size is zero and the other negative, once with the growing effect and once without, so
    // the check has to come before either way of drawing.
    EXPECT_THROW(scr.open_window(5, 5, 0, 10, 0x70, 1, 0, 1), ScreenError);
    EXPECT_THROW(scr.open_window(5, 5, 10, -3, 0x70, 1, 0, 0), ScreenError);
    EXPECT_EQ(scr.window_level(), 0);
}

TEST_F(WindowsTest, ScopedWindowClosesItsWindowOnce) {
    fill_pattern();
    const auto original = p.screen.cells();
    {
        ScopedWindow outer(scr, 2, 2, 5, 10, 0x70, 1, 0, 0);
        ScopedWindow inner(scr, 3, 3, 5, 10, 0x70, 1, 0, 0);
        // Closing early must disarm the destructor. If inner closed again at the end of the block,
        // it would take outer's window, and outer would then find none and print NO WINDOW TO
        // REMOVE on the screen. The level would be 0 all the same, so it is the final comparison
        // of cells that catches this.
        inner.close();
        EXPECT_EQ(scr.window_level(), 1);
    }
    EXPECT_EQ(scr.window_level(), 0);
    EXPECT_EQ(p.screen.cells(), original);
}

}  // namespace
}  // namespace panel
