// The toolkit's hold on the platform: the six cell primitives, and the console's cursor and
// colours as the pickers and the field editor use them.
//
// A cell is addressed by its index in the screen's cell array, as in video memory: a text runs
// on into the next row, and each row of a rectangle starts one screen row (80 cells) after the
// row above. The cell screen ignores indexes off its ends.
#include <cstdint>

#include "ctlpanel/screen/screen.h"

namespace panel {
namespace {

std::uint8_t low_byte(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

int cell_index(int row, int column) {
    return host::CellScreen::index_of(row, column);
}

}  // namespace

Screen::Screen(host::Platform& platform)
    : cells_(platform.screen),
      console_(platform.console),
      keyboard_(platform.keyboard),
      pump_(platform.pump) {}

// The pickers and the field editor write through the console's text output, in screen
// coordinates: the console's active area is the whole screen while they do.
void Screen::cursor_to(int row, int column) {
    if (console_.area() != host::Area{})
        console_.window(1, 1, host::screen_cols, host::screen_rows);
    console_.gotoxy(column, row);
}

void Screen::set_colours(int fg, int bg) {
    console_.textcolor(fg);
    console_.textbackground(bg);
}

void Screen::QPRINT(int row, int column, std::string_view text, int attr) {
    const int start = cell_index(row, column);
    const std::uint8_t a = low_byte(attr);
    for (std::size_t i = 0; i < text.size(); ++i)
        cells_.set_index(start + static_cast<int>(i),
                         host::make_cell(static_cast<std::uint8_t>(text[i]), a));
}

void Screen::QPRINTC(int row, int left, int right, std::string_view text, int attr) {
    if (text.empty()) return;
    const int length = static_cast<int>(text.size());
    QPRINT(row, (left + right) / 2 - length / 2, text, attr);
}

void Screen::QFILL(int row, int column, int height, int width, int ch, int attr) {
    const host::Cell c = host::make_cell(low_byte(ch), low_byte(attr));
    const int start = cell_index(row, column);
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width; ++k) cells_.set_index(start + r * host::screen_cols + k, c);
}

void Screen::QATTR(int row, int column, int height, int width, int attr) {
    const std::uint8_t a = low_byte(attr);
    const int start = cell_index(row, column);
    for (int r = 0; r < height; ++r) {
        for (int k = 0; k < width; ++k) {
            const int i = start + r * host::screen_cols + k;
            cells_.set_index(i, host::make_cell(host::cell_char(cells_.at_index(i)), a));
        }
    }
}

void Screen::QSAVE(int row, int column, int height, int width, std::span<host::Cell> buffer) {
    const int start = cell_index(row, column);
    std::size_t n = 0;
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width && n < buffer.size(); ++k)
            buffer[n++] = cells_.at_index(start + r * host::screen_cols + k);
}

void Screen::QREST(int row, int column, int height, int width, std::span<const host::Cell> buffer) {
    const int start = cell_index(row, column);
    std::size_t n = 0;
    for (int r = 0; r < height; ++r)
        for (int k = 0; k < width && n < buffer.size(); ++k)
            cells_.set_index(start + r * host::screen_cols + k, buffer[n++]);
}

}  // namespace panel
