/*
 * Moves the console between screen areas by turning its active area and cursor into a record and
 * back. Calls that work in another area save that record first and restore it last; the line
 * helpers stay in the active area, whose rows and columns count from 1.
 */
#include "host/term/text_window.h"

namespace host {

void window_restore(Console& con, const WindowRecord& w) {
    // The area goes first, because col and row are relative to the active area.
    con.window(w.left, w.top, w.right, w.bottom);
    con.gotoxy(w.col, w.row);
}

WindowRecord window_save(const Console& con) {
    const Area& a = con.area();
    return WindowRecord{a.left, a.top, a.right, a.bottom, con.wherex(), con.wherey()};
}

void window_swap_curr_new(Console& con, WindowRecord& curr_window, const WindowRecord& new_window) {
    curr_window = window_save(con);
    window_restore(con, new_window);
}

void window_display(Console& con, const WindowRecord& w, std::string_view text) {
    const WindowRecord saved = window_save(con);
    con.window(w.left, w.top, w.right, w.bottom);
    con.clrscr();
    con.cputs(text);
    window_restore(con, saved);
}

void window_clear(Console& con, const WindowRecord& w) {
    const WindowRecord saved = window_save(con);
    con.window(w.left, w.top, w.right, w.bottom);
    con.clrscr();
    window_restore(con, saved);
}

int window_cursor_on_bottom_row(const Console& con) {
    return con.wherey() == con.area().height() ? 1 : 0;
}

void window_scroll_up(Console& con) {
    const Area a = con.area();
    // With an area on rows 5 to 8, rows 6 to 8 are copied to 5 to 7; a single row has nothing to
    // move and is just cleared.
    if (a.height() > 1) con.copy_text(a.left, a.top + 1, a.right, a.bottom, a.left, a.top);
    con.gotoxy(1, a.height());
    con.clreol();
}

void window_newline(Console& con) {
    if (window_cursor_on_bottom_row(con))
        window_scroll_up(con);
    else
        con.gotoxy(1, con.wherey() + 1);
}

void clreos(Console& con) {
    const int x = con.wherex();
    const int y = con.wherey();
    con.clreol();
    for (int row = y + 1; row <= con.area().height(); ++row) {
        con.gotoxy(1, row);
        con.clreol();
    }
    con.gotoxy(x, y);
}

void gotoxy_clreol(Console& con, int col, int row) {
    con.gotoxy(col, row);
    con.clreol();
}

}  // namespace host
