#pragma once
// The text screen every program draws into: 80 x 25 cells of 16 bits, the character (code
// page 437) in the low byte and the PC attribute in the high byte, plus the hardware cursor.
#include <array>
#include <cstdint>
#include <string>

namespace host {

inline constexpr int screen_rows = 25;
inline constexpr int screen_cols = 80;
inline constexpr int screen_cells = screen_rows * screen_cols;

using Cell = std::uint16_t;

constexpr Cell make_cell(std::uint8_t ch, std::uint8_t attr) {
    return static_cast<Cell>(ch | (attr << 8));
}
constexpr std::uint8_t cell_char(Cell c) {
    return static_cast<std::uint8_t>(c & 0xFF);
}
constexpr std::uint8_t cell_attr(Cell c) {
    return static_cast<std::uint8_t>(c >> 8);
}

// Light grey on black, the colour of a freshly cleared PC screen.
inline constexpr std::uint8_t default_attr = 0x07;

class CellScreen {
  public:
    CellScreen() { clear(); }

    void clear(std::uint8_t attr = default_attr) { cells_.fill(make_cell(' ', attr)); }

    // Rows and columns count from 1. Positions off the screen read as a blank and ignore
    // writes, so no caller can write outside the cell array.
    static bool on_screen(int row, int col) {
        return row >= 1 && row <= screen_rows && col >= 1 && col <= screen_cols;
    }
    static int index_of(int row, int col) { return (row - 1) * screen_cols + (col - 1); }

    Cell at(int row, int col) const {
        return on_screen(row, col) ? cells_[index_of(row, col)] : make_cell(' ', default_attr);
    }
    void set(int row, int col, Cell c) {
        if (on_screen(row, col)) cells_[index_of(row, col)] = c;
    }
    // Linear access in video-memory order; indexes past the end are ignored.
    Cell at_index(int i) const {
        return i >= 0 && i < screen_cells ? cells_[i] : make_cell(' ', default_attr);
    }
    void set_index(int i, Cell c) {
        if (i >= 0 && i < screen_cells) cells_[i] = c;
    }

    std::uint8_t char_at(int row, int col) const { return cell_char(at(row, col)); }
    std::uint8_t attr_at(int row, int col) const { return cell_attr(at(row, col)); }

    // The characters of columns [col, col + len) of a row, as bytes (for tests and dumps).
    std::string text(int row, int col = 1, int len = screen_cols) const {
        std::string s;
        for (int c = col; c < col + len && c <= screen_cols; ++c)
            s += static_cast<char>(char_at(row, c));
        return s;
    }

    const std::array<Cell, screen_cells>& cells() const { return cells_; }

    int cursor_row = 1;
    int cursor_col = 1;
    bool cursor_visible = true;

  private:
    std::array<Cell, screen_cells> cells_{};
};

}  // namespace host
