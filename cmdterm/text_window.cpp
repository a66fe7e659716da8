/*
 * Keeps several independent writing areas on one console by saving and restoring its window and
 * cursor, and does the line breaks, scrolling and clearing inside the active one.
 */
#include "cmdterm/text_window.h"

namespace cmdterm {

void window_restore(host::Console& con, const window_info& w) {
    con.window(w.left, w.top, w.right, w.bottom);
    con.gotoxy(w.cur_x, w.cur_y);
}

window_info window_save(const host::Console& con) {
    const host::Area& a = con.area();
    return window_info{a.left, a.top, a.right, a.bottom, con.wherex(), con.wherey()};
}

// The two records must be different objects: saving comes first and would overwrite the one to be
// activated.
void window_swap_curr_new(host::Console& con, window_info& curr_window,
                          const window_info& new_window) {
    curr_window = window_save(con);
    window_restore(con, new_window);
}

int window_cursor_on_bottom_row(const host::Console& con) {
    return con.wherey() == con.area().height() ? 1 : 0;
}

void window_scroll_up(host::Console& con) {
    const host::Area a = con.area();
    // Copying uses screen coordinates, while gotoxy counts within the area. A single row has
    // nothing to move up and is just cleared.
    if (a.height() > 1) con.copy_text(a.left, a.top + 1, a.right, a.bottom, a.left, a.top);
    con.gotoxy(1, a.height());
    con.clreol();
}

void window_newline(host::Console& con) {
    if (window_cursor_on_bottom_row(con))
        window_scroll_up(con);
    else
        con.gotoxy(1, con.wherey() + 1);
}

void clreos(host::Console& con) {
    const int x = con.wherex();
    const int y = con.wherey();
    con.clreol();
    for (int row = y + 1; row <= con.area().height(); ++row) {
        con.gotoxy(1, row);
        con.clreol();
    }
    con.gotoxy(x, y);
}

}  // namespace cmdterm
