#pragma once
// How one cell of the screen is drawn with ncursesw: its code page 437 byte as a glyph (a
// Unicode character in a UTF-8 locale; otherwise the terminal's line-drawing set or an ASCII
// look-alike) and its PC attribute as curses colours and attributes. Only glyphs ever reach
// the terminal, never the byte itself.
#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <array>
#include <cstdint>

namespace host {

class CursesCells {
  public:
    // Call after the curses screen is set up (and colours started, where the terminal has
    // them): the line-drawing set and the colour count are known only then.
    explicit CursesCells(bool utf8);

    // Writes the cell at (y, x) of stdscr, counted from 0.
    void draw(int y, int x, std::uint8_t ch, std::uint8_t attr);

  private:
    struct Glyph {
        wchar_t wide = 0;  // the glyph in a UTF-8 locale, else 0
        chtype narrow = ' ';
    };
    attr_t attrs_for(std::uint8_t attr, short& pair);
    short pair_for(short fg, short bg);

    std::array<Glyph, 256> glyphs_{};
    int colors_ = 0;
    int max_pairs_ = 0;
    short next_pair_ = 1;
    std::array<short, 16 * 8> pairs_{};  // by curses foreground * 8 + background; 0: none yet
};

}  // namespace host
