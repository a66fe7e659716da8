// Window records: two programs write in several areas of one screen and come back to each
// where they left off.
#include "host/term/text_window.h"

#include <gtest/gtest.h>

#include "host/testing/fake_platform.h"

namespace host {
namespace {

class TextWindowTest : public ::testing::Test {
  protected:
    testing::FakePlatform p;
    Console& con = p.console;
    // Left, top, right, bottom: rows 2 to 4 here and 6 to 8 below. Row 5 belongs to neither, so
    // anything that spills out of the upper area shows there.
    const WindowRecord upper{1, 2, 80, 4};
    const WindowRecord lower{1, 6, 80, 8};
};

TEST_F(TextWindowTest, EachAreaIsTakenUpAgainWhereItsCursorWasLeft) {
    WindowRecord lower_left = lower;
    window_restore(con, upper);
    con.cputs("up");
    WindowRecord upper_left;
    // Saves the active area with its cursor after "up" in the first record, then takes up the
    // second.
    window_swap_curr_new(con, upper_left, lower_left);
    con.cputs("down");
    // Saved before the switch; with the old record the later "+" would overwrite the "d" of
    // "down".
    lower_left = window_save(con);
    window_restore(con, upper_left);
    con.cputs("+");
    window_restore(con, lower_left);
    con.cputs("+");
    EXPECT_EQ(p.screen.text(2, 1, 4), "up+ ");
    EXPECT_EQ(p.screen.text(6, 1, 6), "down+ ");
}

TEST_F(TextWindowTest, DisplayAndClearLeaveTheActiveAreaAndItsCursor) {
    window_restore(con, upper);
    // Counted within the area: column 5, row 2 is row 3 of the screen.
    con.gotoxy(5, 2);
    window_display(con, lower, "help\ntext");
    EXPECT_EQ(p.screen.text(6, 1, 4), "help");
    EXPECT_EQ(p.screen.text(7, 1, 4), "text");
    EXPECT_EQ(con.area(), (Area{1, 2, 80, 4}));
    EXPECT_EQ(con.wherex(), 5);
    EXPECT_EQ(con.wherey(), 2);
    window_clear(con, lower);
    EXPECT_EQ(p.screen.text(6, 1, 4), "    ");
    EXPECT_EQ(con.wherex(), 5);
    EXPECT_EQ(con.wherey(), 2);
}

TEST_F(TextWindowTest, AreasScrollOnlyByTheirOwnLineBreakAndClearToTheirEnd) {
    window_restore(con, upper);
    con.cputs("one");
    // The area has three rows, so the first two line breaks move down and the third, on the bottom
    // row, scrolls.
    for (const char* line : {"two", "three", "four"}) {
        window_newline(con);
        con.cputs(line);
    }
    EXPECT_EQ(p.screen.text(2, 1, 5), "two  ");  // "one" scrolled out, the area's top stays
    EXPECT_EQ(p.screen.text(3, 1, 5), "three");
    EXPECT_EQ(p.screen.text(4, 1, 5), "four ");
    EXPECT_EQ(p.screen.text(5, 1, 5), "     ");  // nothing below the area moves
    EXPECT_EQ(window_cursor_on_bottom_row(con), 1);

    // Screen row 3, column 2: the "t" before the cursor stays, and the rest of that row and row 4
    // are cleared.
    con.gotoxy(2, 2);
    clreos(con);
    EXPECT_EQ(p.screen.text(2, 1, 5), "two  ");
    EXPECT_EQ(p.screen.text(3, 1, 5), "t    ");
    EXPECT_EQ(p.screen.text(4, 1, 5), "     ");
    EXPECT_EQ(con.wherex(), 2);
    EXPECT_EQ(window_cursor_on_bottom_row(con), 0);
}

}  // namespace
}  // namespace host
