// The list picker and the menu bar.
#include <algorithm>

#include "ctlpanel/screen/screen.h"

namespace panel {
namespace {

// Runs two pickers as loops that wait for a key, move a selection and redraw. The list picker
// opens its own window and slides a view of eight entries over a longer table, while the menu bar
// is drawn straight onto the screen and stays there afterwards. Both change the caller's selection
// as the keys arrive, so it already holds the result when the loop ends. The page drawing takes
// its position from the top window, so the list's window has to be open first.
constexpr int list_rows_shown = 8;

// An index outside the table gives an empty string. The result is a reference, so that string is
// static and outlives the call.
const std::string& entry(std::span<const std::string> items, int i) {
    static const std::string blank;
    return i >= 0 && static_cast<std::size_t>(i) < items.size() ? items[i] : blank;
}

// Changes only a to z, so 'q' becomes 'Q' while digits and bytes above 127 pass through.
std::uint8_t upper(std::uint8_t c) {
    return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

}  // namespace

void Screen::select_from_list(int row, int column, int rows, int width, int fg, int bg, int hfg,
                              int hbg, int style, int shadow, int grow, std::string_view title,
                              std::span<const std::string> items, int count, int& selection) {
    // The pointer starts on the first entry, so the selection does too.
    selection = 1;
    int first = 1;
    int last = list_rows_shown;
    // Row of the pointer within the view, kept equal to selection - first + 1; the branches below
    // must move the three together.
    int line = 1;
    const int a = make_attr(fg, bg);
    const int p = make_attr(hfg, hbg);
    ScopedWindow window(*this, row, column, rows + 3, width, a, style, shadow, grow);
    window_title(2, title);
    draw_list_page(first, last, items, fg, bg);
    const std::uint8_t pointer = list_pointer;
    for (;;) {
        print_at(line + 1, 1, std::string_view(reinterpret_cast<const char*>(&pointer), 1));
        // print_at has just written the cell in the window's own attribute, so the highlight has
        // to come after it.
        QATTR(row + line + 1, column + 1, 1, 1, p);
        const host::Key k = keyboard_.read_key();
        print_at(line + 1, 1, " ");
        QATTR(row + line + 1, column + 1, 1, 1, a);
        if (k.is_extended(host::scan::down)) {
            if (selection < count) {
                ++selection;
                if (line < list_rows_shown) ++line;
            }
            if (selection > last) {
                last = selection;
                first = last - (list_rows_shown - 1);
            }
        } else if (k.is_extended(host::scan::up)) {
            if (selection > 1) --selection;
            if (line > 1) --line;
            if (selection < first) {
                first = selection;
                last = first + (list_rows_shown - 1);
            }
        } else if (k.is_char('\r')) {
            break;
        } else if (k.is_char('\x1b')) {
            selection = 0;
            break;
        }
        draw_list_page(first, last, items, fg, bg);
    }
}

void Screen::draw_list_page(int first, int last, std::span<const std::string> items, int fg,
                            int bg) {
    const WindowEntry& w = top_window();
    QFILL(w.top + 1, w.left + 1, w.height - 2, w.width - 2, ' ', w.attr);
    set_colours(fg, bg);
    for (int i = first; i <= last; ++i) {
        cursor_to(w.top + i - first + 2, w.left + 3);
        // Names come from the controller: shown as glyphs, never taken as control characters.
        console_.put_glyphs(entry(items, i));
    }
}

void Screen::menu_bar_select(std::span<const MenuItem> items, int row, int column, int& selected,
                             int last) {
    if (last < 0 || static_cast<std::size_t>(last) >= items.size())
        throw ScreenError("menu bar: no item at the last index");
    if (selected < 0 || selected > last) selected = 0;
    draw_menu_bar(items, row, column, selected, last);
    for (;;) {
        const host::Key k = keyboard_.read_key();
        if (k.is_extended(host::scan::left)) {
            if (--selected < 0) selected = last;
        } else if (k.is_extended(host::scan::right)) {
            if (++selected > last) selected = 0;
        } else if (k.is_char('\r')) {
            return;
        } else if (!k.extended()) {
            const char key = static_cast<char>(upper(k.ascii));
            // The search stops after item last, which the check at the top keeps inside the table.
            // If two items share a hot key, the first one wins.
            const auto* end = items.data() + last + 1;
            const auto* hit = std::find_if(items.data(), end,
                                           [key](const MenuItem& m) { return m.hot_key == key; });
            if (hit != end) {
                selected = static_cast<int>(hit - items.data());
                // Returning here skips the redraw at the end of the loop, so the new highlight is
                // drawn first.
                draw_menu_bar(items, row, column, selected, last);
                return;
            }
        }
        draw_menu_bar(items, row, column, selected, last);
    }
}

void Screen::draw_menu_bar(std::span<const MenuItem> items, int row, int column, int selected,
                           int last) {
    // An empty table makes last -1, so neither a label nor a help line is written.
    last = std::min(last, static_cast<int>(items.size()) - 1);
    cursor_to(row, column);
    console_.cursor_off();
    for (int i = 0; i <= last; ++i) {
        set_colours(colour::black, i == selected ? colour::magenta : colour::light_grey);
        console_.put_glyphs(items[i].label);
        set_colours(colour::black, colour::light_grey);
        console_.put_glyphs("  ");
    }
    cursor_to(row + 1, column);
    set_colours(colour::yellow, colour::light_grey);
    if (selected >= 0 && selected <= last) console_.put_glyphs(items[selected].help);
    set_colours(colour::black, colour::light_grey);
}

}  // namespace panel
