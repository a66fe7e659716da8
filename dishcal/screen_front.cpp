/*
 * Runs the calibration dialogue on a text console. run_screen_calculator draws the screen, then
 * hands the front to run_calibration, which calls back through the CalibrationFront interface for
 * entries, errors and results. draw has to come first, since it leaves the data window active and
 * the later cursor positions are relative to that window. Both input methods share read_entry, and
 * note_ carries a message from below_horizon to the next entry.
 */
#include "dishcal/screen_front.h"

#include <string>

#include "dishcal/texts.h"
#include "host/term/cell_screen.h"

namespace dishcal {

void ScreenFront::draw() {
    con_.window(1, 1, host::screen_cols, host::screen_rows);
    con_.clrscr();
    con_.cputs(banner);
    host::window_restore(con_, data_window);
    for (const Label& l : labels) {
        con_.gotoxy(1, l.row);
        con_.cputs(l.text);
    }
}

// A long entry (or the value shown for it) runs on into the rows below, which hold nothing
// but their labels yet: put them back as they were.
void ScreenFront::repaint_below(int row) {
    // Window-relative: 19 - 3 + 1 = 17, the row of the last label.
    const int bottom = data_window.bottom - data_window.top + 1;
    for (int r = row + 1; r <= bottom; ++r) {
        host::gotoxy_clreol(con_, 1, r);
        con_.cputs(label_of(r));
    }
}

// Loops until parse yields a value, so callers may dereference the result unchecked. A refused
// line is wiped and read again under the same message.
template <class Parse>
auto ScreenFront::read_entry(int col, int row, std::string_view msg_str, Parse parse)
    -> decltype(parse(std::string_view{})) {
    host::window_display(con_, msg_window, note_.empty() ? msg_str : std::string_view(note_));
    // Cleared only after the display call, which reads a view into this string.
    note_.clear();
    decltype(parse(std::string_view{})) v;
    while (!v) {
        host::gotoxy_clreol(con_, col, row);
        const std::string line = con_.read_line(max_entry_chars);  // echoed as glyphs
        repaint_below(row);
        v = parse(line);
    }
    host::window_clear(con_, msg_window);
    return v;
}

std::optional<double> ScreenFront::double_input(int col, int row, std::string_view msg_str) {
    const auto v = read_entry(col, row, msg_str, parse_double_entry);
    con_.gotoxy(col, row);
    con_.cputs(format_double_value(*v));
    repaint_below(row);
    return v;
}

std::optional<std::int32_t> ScreenFront::long_input(int col, int row, std::string_view msg_str) {
    const auto v = read_entry(col, row, msg_str, parse_long_entry);
    con_.gotoxy(col, row);
    con_.cputs(format_long_value(*v));
    return v;
}

bool ScreenFront::below_horizon(int, double longitude, double elevation) {
    note_ =
        "The satellite at " + trimmed_value(longitude) +
        " stands below the horizon of this site\n(elevation " + trimmed_value(elevation) +
        " degrees): no count can have been read on it.\nCheck its longitude and enter it again.";
    return true;
}

void ScreenFront::show_error(std::string_view msg) {
    con_.clrscr();  // the data area
    con_.cputs(msg);
}

void ScreenFront::show_results(const std::array<std::int32_t, 6>& results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        // results[0] lands on row 12 and results[5] on row 17.
        con_.gotoxy(value_col, row_first_result + static_cast<int>(i));
        con_.cputs(format_long_value(results[i]));
    }
    host::window_display(con_, msg_window, terminate_msg);
    // Without the full window, row 24 would be counted inside the 17-row data area.
    con_.window(1, 1, host::screen_cols, host::screen_rows);
    con_.gotoxy(1, 24);
}

int run_screen_calculator(host::Console& console) {
    Calibration c;
    return run_screen_calculator(console, c);
}

int run_screen_calculator(host::Console& console, Calibration& c) {
    ScreenFront front(console);
    front.draw();
    return run_calibration(c, front);
}

}  // namespace dishcal
