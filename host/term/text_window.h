#pragma once
// Window records on the console: an area of the screen and the cursor last used in it, so a
// program can write in one area, go to another and come back where it left off. Also the
// line handling inside the active area that the console leaves to its programs: it never
// scrolls by itself, so an area scrolls only through window_scroll_up.
#include <string_view>

#include "host/term/console.h"

namespace host {

// A screen area (screen coordinates counted from 1) and the cursor last used in it, relative
// to the area.
struct WindowRecord {
    int left = 1, top = 1, right = screen_cols, bottom = screen_rows;
    int col = 1, row = 1;
};

// Activates the record: its area, and the cursor where it was left.
void window_restore(Console& con, const WindowRecord& w);
// The active area and cursor as a record.
WindowRecord window_save(const Console& con);
// Saves the active area and cursor into curr_window, then activates new_window.
void window_swap_curr_new(Console& con, WindowRecord& curr_window, const WindowRecord& new_window);
// Shows text in w's area (cleared first); the active area and cursor stay as they were.
void window_display(Console& con, const WindowRecord& w, std::string_view text);
// Clears w's area; the active area and cursor stay as they were.
void window_clear(Console& con, const WindowRecord& w);

// 1 when the cursor is on the active area's last row.
int window_cursor_on_bottom_row(const Console& con);
// Rows 2 to last of the active area move up one row; the cursor goes to column 1 of the
// cleared last row.
void window_scroll_up(Console& con);
// A line break that scrolls the area on its last row.
void window_newline(Console& con);
// Clears from the cursor to the end of the active area; the cursor stays.
void clreos(Console& con);
// Moves the cursor to (col, row) of the active area and clears to the end of that row.
void gotoxy_clreol(Console& con, int col, int row);

}  // namespace host
