#pragma once
// The control panel's text-screen toolkit, on the platform's cell screen.
//
// Six primitives write cells directly, in screen coordinates (row 1-25, column 1-80, row
// first): a cell is addressed as in video memory, so a text that runs past column 80 goes on
// in the first cells of the next row, and each row of a rectangle starts 80 cells after the
// one above. Cells past either end of the screen are left alone.
//
// On top of them: the window stack (every window saves the region it covers and gives it back
// when it is closed, strictly last in, first out), framed boxes, the list and menu-bar pickers
// and the one-line field editor, which read keys from the keyboard and write through the
// console's text output onto the same cells.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ctlpanel/screen/attr.h"
#include "ctlpanel/screen/choice_table.h"
#include "ctlpanel/screen/screen_error.h"
#include "host/term/platform.h"

namespace panel {

// One entry of the window stack.
struct WindowEntry {
    int top = 0;         // screen row of the top border
    int left = 0;        // screen column of the left border
    int height = 0;      // rows, both borders included
    int width = 0;       // columns, both borders included
    int attr = 0;        // frame, interior and everything printed into the window
    int shadow = 0;      // 0 none, 1 to the lower left, 2 to the lower right
    int save_start = 0;  // index in save_buffer of the first saved cell
};

// One item of a menu bar: the word shown in the bar, the line shown under it while it is
// highlighted, and the capital letter that picks it.
struct MenuItem {
    std::string label;
    std::string help;
    char hot_key = 0;
};

// Frame styles of windows and boxes (any other number draws no frame).
namespace frame {
inline constexpr int single = 1, double_line = 2, double_vertical = 3, double_horizontal = 4,
                     double_marked = 5;
}

// Exit codes of the field editor: the key that ended the editing.
namespace exit_code {
inline constexpr int by_rule = -1, enter = 1, esc = 2, down = 3, up = 4, pgdn = 5, pgup = 6, f2 = 7,
                     f3 = 8, space = 11, tab = 12;
}

// Field types of the field editor.
namespace field_type {
inline constexpr int choice_list = 1, upper_text = 2, digit_choice = 3, colon_at_3 = 4,
                     point_at_6 = 5, point_at_2 = 6, number_by_1 = 7, number_by_10 = 8;
}

inline constexpr int window_stack_entries = 31;  // levels 0 to 30; level 0 is "no window"
inline constexpr int max_open_windows = 29;      // the top entry only holds the next save_start
inline constexpr int save_buffer_cells = 8001;
// The frame of a growing window pauses this long after each step, so that the opening shows
// as an animation: the largest window of the panel (18 x 76) grows in 10 steps.
inline constexpr int grow_step_ms = 15;
// The pointer of the list picker: a right-pointing triangle.
inline constexpr std::uint8_t list_pointer = 0x10;

class Screen {
  public:
    explicit Screen(host::Platform& platform);
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // --- Primitives (screen coordinates; only the low byte of an attribute is used) ---
    void QPRINT(int row, int column, std::string_view text, int attr);
    // Starts at column (left + right) / 2 - length / 2.
    void QPRINTC(int row, int left, int right, std::string_view text, int attr);
    void QFILL(int row, int column, int height, int width, int ch, int attr);
    void QATTR(int row, int column, int height, int width, int attr);
    // Row by row into the buffer; never writes past the buffer's end.
    void QSAVE(int row, int column, int height, int width, std::span<host::Cell> buffer);
    void QREST(int row, int column, int height, int width, std::span<const host::Cell> buffer);

    // --- Window stack ---
    // Pushes a window and draws it (grow = 1: the frame grows from the centre). Throws
    // ScreenError, with nothing changed, when 29 windows are open, when the region it saves
    // does not fit in save_buffer, or when height or width is below 1.
    void open_window(int row, int column, int height, int width, int attr, int style, int shadow,
                     int grow);
    // Restores the region under the top window and pops it. With no window open it writes
    // "NO WINDOW TO REMOVE" and a line break at the text cursor.
    void close_window();
    // Text at (row, column) of the top window, (1, 1) being the first cell inside the frame,
    // in the window's attribute.
    void print_at(int row, int column, std::string_view text);
    // A title on the top border (positions 1 left, 2 centred, 3 right) or the bottom border
    // (4, 5, 6) of the top window.
    void window_title(int position, std::string_view text);

    int window_level() const { return window_level_; }
    const std::array<WindowEntry, window_stack_entries>& window_stack() const {
        return window_stack_;
    }
    const std::array<host::Cell, save_buffer_cells>& save_buffer() const { return save_buffer_; }
    const WindowEntry& top_window() const { return window_stack_[window_level_]; }

    // --- Boxes (not on the stack); below 3 rows or 3 columns nothing is drawn ---
    // Frame and blank interior; with a style that has no frame, the whole rectangle blank.
    void draw_box(int row, int column, int height, int width, int attr, int style);
    // The frame only.
    void draw_frame(int row, int column, int height, int width, int attr, int style);

    // --- Pickers ---
    // A list in a window of its own (rows + 3 high) showing eight entries at a time; Up and
    // Down move the pointer, Enter accepts, Esc cancels (selection 0). items[i] is entry i
    // (items[0] is not used); entries past the end of the table show as blank rows.
    void select_from_list(int row, int column, int rows, int width, int fg, int bg, int hfg,
                          int hbg, int style, int shadow, int grow, std::string_view title,
                          std::span<const std::string> items, int count, int& selection);
    // Blanks the top window's interior and writes entries first to last into it.
    void draw_list_page(int first, int last, std::span<const std::string> items, int fg, int bg);
    // Items 0 to last at (row, column), the help line under them. Left and Right move the
    // highlight (wrapping), Enter chooses it, a hot key chooses its item at once.
    void menu_bar_select(std::span<const MenuItem> items, int row, int column, int& selected,
                         int last);
    void draw_menu_bar(std::span<const MenuItem> items, int row, int column, int selected,
                       int last);

    // --- Field editor (column first) ---
    // Edits text in place in a one-line field; code tells which key ended the editing. Only
    // Enter, Space and Tab hand back the edited text; text loses its trailing spaces.
    void edit_field(int column, int row, int width, int type, std::string& text, int& code);
    // edit_field, with Up and Down stepping through the field's choices (types 1, 3, 6) or
    // the number between choice 1 and choice 2 (types 7 and 8), wrapping at both ends. A
    // stepped field that does not hold a whole number within its range steps to an end of it:
    // Up to the lowest, Down to the highest. A number typed into a type-8 field within its
    // range comes back as four digits (500 as "0500").
    void select_value(int column, int row, int width, int type, std::string& text,
                      const ChoiceTable& choices, int count, int& code, int field);

    host::CellScreen& cells() const { return cells_; }
    host::Console& console() const { return console_; }

  private:
    // The saved region of a window: its top-left cell and size.
    struct Region {
        int row, column, rows, columns;
        int cells() const { return rows * columns; }
    };
    static Region saved_region(const WindowEntry& w);
    void draw_framed(int row, int column, int height, int width, int attr, int style,
                     bool blank_interior);
    void grow_frame(int row, int column, int height, int width, int attr, int style);
    // Text cursor to a screen position, with the console's active area the whole screen.
    void cursor_to(int row, int column);
    void set_colours(int fg, int bg);
    // A field at rest: its text in black on light grey, padded and cut to its width.
    void show_field(int column, int row, int width, const std::string& text);

    host::CellScreen& cells_;
    host::Console& console_;
    host::Keyboard& keyboard_;
    host::EventPump& pump_;

    int window_level_ = 0;
    std::array<WindowEntry, window_stack_entries> window_stack_{};
    std::array<host::Cell, save_buffer_cells> save_buffer_{};
};

// A window that is closed when this object goes, unless it was closed already.
class ScopedWindow {
  public:
    ScopedWindow(Screen& screen, int row, int column, int height, int width, int attr, int style,
                 int shadow, int grow);
    ~ScopedWindow();
    ScopedWindow(const ScopedWindow&) = delete;
    ScopedWindow& operator=(const ScopedWindow&) = delete;
    void close();

  private:
    Screen& screen_;
    int level_;
};

// The decimal text of a number without its sign position: 49 gives "49", 22.5 gives "22.5",
// -3 gives "3".
std::string number_digits(double v);
// The value of a decimal text: leading blanks skipped, reading stops at the first character
// that cannot belong to the number, an empty text is 0.
double numeric_value(std::string_view text);
// A text that is a whole number and nothing else (decimal digits, blanks around them aside),
// as its value; none for anything else ("", "zz", "-49", "50.5", "12x", too many digits).
std::optional<long> whole_number(std::string_view text);
// The text of a stepped field (types 7 and 8) as a number within its range: choice 1 of the
// field is the lowest, choice 2 the highest.
std::optional<long> number_in_range(std::string_view text, const ChoiceTable& choices, int field);

}  // namespace panel
