#pragma once
// Areas of the text screen that the terminal writes into, each remembering where its cursor
// was, and the line handling inside the active area: the console never scrolls by itself, so
// an area scrolls only through window_scroll_up.
#include "host/console.h"

namespace cmdterm {

// A screen rectangle (counted from 1) and the cursor last used in it, relative to the area.
struct window_info {
    int left = 1, top = 1, right = host::screen_cols, bottom = host::screen_rows;
    int cur_x = 1, cur_y = 1;
};

// Activates the record: its area, and the cursor where it was left.
void window_restore(host::Console& con, const window_info& w);
// Saves the active area and cursor into curr_window, then activates new_window.
void window_swap_curr_new(host::Console& con, window_info& curr_window,
                          const window_info& new_window);
// The active area and cursor as a record.
window_info window_save(const host::Console& con);
// 1 when the cursor is on the active area's last row.
int window_cursor_on_bottom_row(const host::Console& con);
// Rows 2 to last of the active area move up one row; the cursor goes to column 1 of the
// cleared last row.
void window_scroll_up(host::Console& con);
// A line break that scrolls the area on its last row.
void window_newline(host::Console& con);
// Clears from the cursor to the end of the active area; the cursor stays.
void clreos(host::Console& con);

}  // namespace cmdterm
