// The window stack, window titles and framed boxes.
#include <algorithm>
#include <array>
#include <cstdint>

#include "ctlpanel/screen/screen.h"

namespace panel {
namespace {

// Top-left corner, top edge, top-right corner, left edge, right edge, bottom-left corner,
// bottom edge, bottom-right corner (code page 437).
using FrameChars = std::array<std::uint8_t, 8>;
// Style n is row n - 1, and draw_framed picks the characters by position, so the order of rows and
// columns must both be kept.
constexpr std::array<FrameChars, 5> frame_styles = {{
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9},  // single line
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // double line
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD},  // double verticals
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE},  // double horizontals
    {0x11, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC},  // double, marked top-left corner
}};

// Gives null for a number outside 1 to 5, which draw_framed takes as "no frame".
const FrameChars* frame_chars(int style) {
    if (style < 1 || style > static_cast<int>(frame_styles.size())) return nullptr;
    return &frame_styles[style - 1];
}

// The view points at the caller's byte, which must outlive it; the explicit length is needed
// because no terminator follows.
std::string_view one_char(const std::uint8_t& ch) {
    return std::string_view(reinterpret_cast<const char*>(&ch), 1);
}

}  // namespace

// Used for both saving and restoring, so the two agree on the cells. A 4 x 20 window at column 10
// with shadow 1 gives 5 rows of 22 columns from column 8.
Screen::Region Screen::saved_region(const WindowEntry& w) {
    switch (w.shadow) {
        case 1:
            return Region{w.top, w.left - 2, w.height + 1, w.width + 2};
        case 2:
            return Region{w.top, w.left, w.height + 1, w.width + 2};
        default:
            return Region{w.top, w.left, w.height, w.width};
    }
}

void Screen::open_window(int row, int column, int height, int width, int attr, int style,
                         int shadow, int grow) {
    if (height < 1 || width < 1) throw ScreenError("a window needs at least one row and column");
    // At level 29 the entry above is number 30, the last in the array, and it is still needed for
    // the next save_start.
    if (window_level_ >= max_open_windows)
        throw ScreenError("no room for another window: 29 windows are open");
    // The start was left in the next entry by the window below, or is 0 for the first window.
    const WindowEntry entry{
        row, column, height, width, attr, shadow, window_stack_[window_level_ + 1].save_start};
    const Region region = saved_region(entry);
    // Each window reserves twice the cells of its region, plus one.
    const int reserved = 2 * region.cells() + 1;
    // A full screen of 2000 cells reserves 4001, so a second one would end at 8002 and is refused.
    // This is the last check; the stack changes only after it.
    if (entry.save_start + reserved > save_buffer_cells)
        throw ScreenError("no room to save the screen under another window");

    const int level = ++window_level_;
    window_stack_[level] = entry;
    window_stack_[level + 1].save_start = entry.save_start + reserved;
    // The copy must be taken before anything is drawn, or closing would bring back the window's
    // own cells.
    QSAVE(region.row, region.column, region.rows, region.columns,
          std::span<host::Cell>(save_buffer_).subspan(entry.save_start, region.cells()));

    if (grow == 1)
        grow_frame(row, column, height, width, attr, style);
    else
        draw_box(row, column, height, width, attr, style);

    // The shadow: black spaces, two columns beside the window from its second row down and
    // one row under it, shifted two columns towards the shadow's side.
    if (shadow == 1) {
        QFILL(row + 1, column - 2, height - 1, 2, ' ', 0);
        QFILL(row + height, column - 2, 1, width, ' ', 0);
    } else if (shadow == 2) {
        // For columns 10 to 29 the side strip is 30 to 31 and the lower one 12 to 31, all within
        // the saved region, so closing removes the shadow too.
        QFILL(row + 1, column + width, height - 1, 2, ' ', 0);
        QFILL(row + height, column + 2, 1, width, ' ', 0);
    }
}

// The frame grows from the centre: top and bottom one row per step, the sides `step` columns
// per step, so a wide window is as quick to reach its width as its height. Each step is a
// whole box, shown for a moment before the next.
void Screen::grow_frame(int row, int column, int height, int width, int attr, int style) {
    // b and r lie one past the last row and column, so b - t and r - l are the size of the current
    // box.
    int t = row + height / 2;
    int b = (row + height) - height / 2;
    int l = column + width / 2;
    int r = (column + width) - width / 2;
    // The division relies on open_window having refused a height below 1. A window of 18 x 76 gets
    // 76 / 18 + 1 = 5, cut to 4.
    const int step = std::min(width / height + 1, 4);
    do {
        if (row < t) --t;
        if (row + height > b) ++b;
        if (column < l) l -= step;
        // The loop ends only on exact equality, so an overshoot must be pulled back: with column 1
        // and step 4, l goes from 3 to -1 and is set to 1.
        if (column > l) l = column;
        if (column + width > r) r += step;
        if (column + width < r) r = column + width;
        // A step of two rows or fewer draws nothing but still pauses. The last step draws the box
        // at full size, so open_window draws no other.
        draw_box(t, l, b - t, r - l, attr, style);
        pump_.sleep_ms(grow_step_ms);
    } while (!(l == column && r == column + width && t == row && b == row + height));
}

void Screen::close_window() {
    if (window_level_ == 0) {
        console_.cputs("NO WINDOW TO REMOVE\n");
        return;
    }
    const WindowEntry& w = window_stack_[window_level_];
    const Region region = saved_region(w);
    QREST(region.row, region.column, region.rows, region.columns,
          std::span<const host::Cell>(save_buffer_).subspan(w.save_start, region.cells()));
    // The entry stays in place above the new level, and its save_start is where the next window
    // begins saving, so the buffer space is reused without further work.
    --window_level_;
}

// Row 0 or column 0 would be the border. The text is not cut to the window, so callers keep it
// within width - 2 cells.
void Screen::print_at(int row, int column, std::string_view text) {
    const WindowEntry& w = top_window();
    QPRINT(row + w.top, column + w.left, text, w.attr);
}

// Draws over the border, so it is called after the window is opened. With left 10, width 20 and
// six letters, the title starts at column 12 on the left, 16 centred and 22 on the right. Other
// positions draw nothing.
void Screen::window_title(int position, std::string_view text) {
    const WindowEntry& w = top_window();
    const int length = static_cast<int>(text.size());
    const int bottom = w.top + w.height - 1;
    const int right = w.left + w.width - 1;
    switch (position) {
        case 1:
            QPRINT(w.top, w.left + 2, text, w.attr);
            break;
        case 2:
            QPRINTC(w.top, w.left, right, text, w.attr);
            break;
        case 3:
            QPRINT(w.top, w.left + w.width - length - 2, text, w.attr);
            break;
        case 4:
            QPRINT(bottom, w.left + 2, text, w.attr);
            break;
        case 5:
            QPRINTC(bottom, w.left, right, text, w.attr);
            break;
        case 6:
            QPRINT(bottom, w.left + w.width - length - 2, text, w.attr);
            break;
        default:
            break;
    }
}

void Screen::draw_box(int row, int column, int height, int width, int attr, int style) {
    draw_framed(row, column, height, width, attr, style, true);
}

void Screen::draw_frame(int row, int column, int height, int width, int attr, int style) {
    draw_framed(row, column, height, width, attr, style, false);
}

void Screen::draw_framed(int row, int column, int height, int width, int attr, int style,
                         bool blank_interior) {
    // A frame needs at least one interior cell; this also keeps the sizes reduced by 2 below above
    // zero.
    if (height <= 2 || width <= 2) return;
    const FrameChars* f = frame_chars(style);
    if (!f) {
        if (blank_interior) QFILL(row, column, height, width, ' ', attr);
        return;
    }
    const int bottom = row + height - 1;
    const int right = column + width - 1;
    QPRINT(row, column, one_char((*f)[0]), attr);
    QFILL(row, column + 1, 1, width - 2, (*f)[1], attr);
    QPRINT(row, right, one_char((*f)[2]), attr);
    QFILL(row + 1, column, height - 2, 1, (*f)[3], attr);
    QFILL(row + 1, right, height - 2, 1, (*f)[4], attr);
    QPRINT(bottom, column, one_char((*f)[5]), attr);
    QFILL(bottom, column + 1, 1, width - 2, (*f)[6], attr);
    QPRINT(bottom, right, one_char((*f)[7]), attr);
    // Fills only inside the border, so the frame just drawn survives; draw_frame skips this and
    // keeps what the interior shows.
    if (blank_interior) QFILL(row + 1, column + 1, height - 2, width - 2, ' ', attr);
}

ScopedWindow::ScopedWindow(Screen& screen, int row, int column, int height, int width, int attr,
                           int style, int shadow, int grow)
    : screen_(screen), level_(0) {
    // If this throws, the object never comes into being and its destructor does not run, so no
    // window is closed by mistake.
    screen.open_window(row, column, height, width, attr, style, shadow, grow);
    level_ = screen.window_level();
}

ScopedWindow::~ScopedWindow() {
    close();
}

// Acts only while the stack is at the level recorded on opening, so with another window still
// above it closes nothing. Clearing level_ makes a second call, such as the destructor's after an
// explicit close, do nothing.
void ScopedWindow::close() {
    if (level_ != 0 && screen_.window_level() == level_) screen_.close_window();
    level_ = 0;
}

}  // namespace panel
