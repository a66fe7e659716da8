#pragma once
// Console text services on the cell screen: an active area that clips positioning and
// clearing, a cursor, colours, text written at the cursor, keys with or without echo, a line
// editor, the bell and a millisecond delay.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/term/cell_screen.h"
#include "host/term/keyboard.h"
#include "host/term/speaker.h"

namespace host {

// A rectangle of the screen, in screen coordinates counted from 1, borders included.
struct Area {
    int left = 1, top = 1, right = screen_cols, bottom = screen_rows;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    friend bool operator==(const Area&, const Area&) = default;
};

class Console {
  public:
    // A key that finds the keyboard's queue full sounds the bell.
    Console(CellScreen& screen, Keyboard& keyboard, Speaker& speaker)
        : screen_(screen), keyboard_(keyboard), speaker_(speaker) {
        keyboard_.on_overflow([this] { bell(); });
    }
    ~Console() { keyboard_.on_overflow(nullptr); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    CellScreen& screen() const { return screen_; }
    Keyboard& keyboard() const { return keyboard_; }

    // The active area; the cursor moves to its top-left corner. Bad rectangles are ignored.
    void window(int left, int top, int right, int bottom);
    const Area& area() const { return area_; }

    // Cursor, relative to the active area (1, 1 is its top-left cell). A position outside the
    // area is ignored.
    void gotoxy(int col, int row);
    int wherex() const { return screen_.cursor_col - area_.left + 1; }
    int wherey() const { return screen_.cursor_row - area_.top + 1; }
    void cursor_on() { screen_.cursor_visible = true; }
    void cursor_off() { screen_.cursor_visible = false; }

    // Colours: foreground 0-15 (16-31 blinking), background 0-7.
    void textcolor(int fg);
    void textbackground(int bg);
    void textattr(std::uint8_t attr) { attr_ = attr; }
    std::uint8_t attr() const { return attr_; }

    // Text at the cursor in the current colours. A line feed goes to column 1 of the next row,
    // a carriage return to column 1, the bell character sounds the bell, a backspace steps
    // back; text that reaches the area's right edge goes on at the next row. On the area's last
    // row the cursor stays on that row: the console never scrolls an area by itself.
    void putch(std::uint8_t ch);
    void cputs(std::string_view text);
    void cprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Every byte as its glyph: nothing is taken as a control character (text from outside).
    void put_glyphs(std::string_view text);

    void clrscr();  // clears the active area, cursor to its top-left corner
    void clreol();  // clears from the cursor to the right edge of the area
    // Copies a rectangle of screen text (screen coordinates) so that its top-left corner lands
    // at (dest_left, dest_top); overlapping rectangles copy correctly.
    void copy_text(int left, int top, int right, int bottom, int dest_left, int dest_top);

    bool key_waiting() { return keyboard_.key_waiting(); }
    Key read_key() { return keyboard_.read_key(); }
    // Reads a key and echoes an ordinary one at the cursor.
    Key read_key_echo();
    // Reads a line with echo: printable keys are typed (up to max_chars), Backspace takes the
    // last one back, Enter ends the line (and moves to the next row). Other keys are ignored.
    std::string read_line(std::size_t max_chars);

    void bell() { speaker_.beep(); }
    void delay_ms(int ms) { keyboard_.pump().sleep_ms(ms); }

  private:
    void advance();
    void line_feed();
    void write_cell(std::uint8_t ch);

    CellScreen& screen_;
    Keyboard& keyboard_;
    Speaker& speaker_;
    Area area_{};
    std::uint8_t attr_ = default_attr;
};

}  // namespace host
