/*
 * Drives the console against a fake platform and checks what reaches its screen, speaker and key
 * queue. Each test starts with a fresh platform, queues any keys before reading a line, and then
 * inspects the result. The console is given positions relative to its window, while the fake
 * screen is read by absolute row and column.
 */
#include "host/term/console.h"

#include <gtest/gtest.h>

#include "host/testing/fake_platform.h"

namespace host {
namespace {

class ConsoleTest : public ::testing::Test {
  protected:
    testing::FakePlatform p;
    Console& con = p.console;
};

TEST_F(ConsoleTest, PositionsAndClearsWithinTheActiveArea) {
    con.window(1, 11, 80, 15);
    con.gotoxy(3, 2);
    EXPECT_EQ(p.screen.cursor_row, 12);
    EXPECT_EQ(p.screen.cursor_col, 3);
    // The window has five rows, 11 to 15, so row 2 was screen row 12 and row 6 does not exist.
    con.gotoxy(1, 6);  // outside the area: ignored
    EXPECT_EQ(p.screen.cursor_row, 12);
    con.cputs("abc");
    EXPECT_EQ(p.screen.text(12, 3, 3), "abc");
    con.gotoxy(4, 2);
    con.clreol();
    // Clearing starts at the cursor, column 4, so of "abc" in columns 3 to 5 only the a survives.
    EXPECT_EQ(p.screen.text(12, 1, 6), "  a   ");
}

TEST_F(ConsoleTest, LineBreakGoesToColumnOneAndNeverScrolls) {
    con.window(1, 11, 80, 12);
    con.cputs("one\ntwo\nthree");
    EXPECT_EQ(p.screen.text(11, 1, 3), "one");
    EXPECT_EQ(p.screen.text(12, 1, 5), "three");  // stayed on the last row
    EXPECT_EQ(p.screen.text(13, 1, 3), "   ");
}

TEST_F(ConsoleTest, ColoursAndGlyphs) {
    con.textcolor(14);
    con.textbackground(7);
    con.put_glyphs("\x1b\n");
    EXPECT_EQ(p.screen.at(1, 1), make_cell(0x1b, 0x7E));
    EXPECT_EQ(p.screen.at(1, 2), make_cell('\n', 0x7E));
    // The 16 becomes the blink bit: 0x80, background 7 as 0x70 and colour 4 make 0xF4.
    con.textcolor(16 + 4);
    EXPECT_EQ(con.attr(), 0xF4);
}

TEST_F(ConsoleTest, BellCharacterSoundsTheBell) {
    con.cputs("\a");
    EXPECT_EQ(p.speaker.beeps, 1);
    EXPECT_EQ(p.screen.char_at(1, 1), ' ');
}

TEST_F(ConsoleTest, ReadLineEchoesAndEditsWithBackspace) {
    p.keys.type("12x").press(keys::backspace).type("3").press(keys::up).type("\r");
    EXPECT_EQ(con.read_line(19), "123");
    EXPECT_EQ(p.screen.text(1, 1, 4), "123 ");
    EXPECT_EQ(p.screen.cursor_row, 2);
}

TEST_F(ConsoleTest, ReadLineStopsTakingCharactersAtItsLimit) {
    p.keys.type("abcdef\r");
    EXPECT_EQ(con.read_line(3), "abc");
}

// Keys that arrive while the type-ahead is full are dropped with the bell, but the Enter that
// ends the line is kept, once.
TEST_F(ConsoleTest, AFullTypeAheadDropsKeysWithTheBellButKeepsTheLinesEnter) {
    for (int i = 0; i < 64; ++i) p.keyboard.push(key_for_char('a'));
    p.keyboard.push(key_for_char('b'));
    p.keyboard.push(keys::enter);
    p.keyboard.push(keys::enter);
    p.keyboard.push(key_for_char('c'));
    // The b, the second Enter and the c each beep; the first Enter is kept silently.
    EXPECT_EQ(p.speaker.beeps, 3);
    EXPECT_EQ(con.read_line(100), std::string(64, 'a'));
    EXPECT_FALSE(con.key_waiting());
}

TEST_F(ConsoleTest, CopyTextMovesARectangleUp) {
    con.cputs("aaaa\nbbbb\ncccc");
    // Source rows 2 and 3 overlap target rows 1 and 2, so row 2 must be read before it is
    // overwritten.
    con.copy_text(1, 2, 4, 3, 1, 1);
    EXPECT_EQ(p.screen.text(1, 1, 4), "bbbb");
    EXPECT_EQ(p.screen.text(2, 1, 4), "cccc");
}

}  // namespace
}  // namespace host
