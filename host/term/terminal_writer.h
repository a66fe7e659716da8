#pragma once
// The bytes that bring a terminal from what it shows to a new cell screen, written from the
// terminal's capabilities alone: only the cells that changed, each moved to by the shortest
// way the terminal has (or by writing the unchanged cells between again), attributes and
// colours set only where they change and left as they are between updates, runs of blanks
// erased where the terminal erases in the right colour. It keeps what the terminal shows, so
// nothing is written twice; every byte of a cell is a glyph (a character of the locale, of
// the line-drawing set, or an ASCII look-alike), never a byte of the screen itself.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/term/cell_look.h"
#include "host/term/cell_screen.h"
#include "host/term/terminal_caps.h"

namespace host {

class TerminalWriter {
  public:
    TerminalWriter(const TerminalCaps& caps, bool utf8);

    // Taking the terminal over, at the start or again after a stop: the alternate screen where
    // there is one, the line-drawing set made ready, the cursor hidden (it is shown where a
    // screen asks for it); the next update draws every cell.
    std::string enter();
    // What the terminal was left showing is not known any more (a resize, another message):
    // the next update clears it and draws every cell.
    void forget() { valid_ = false; }
    // The bytes from what the terminal shows to `screen`, on a terminal of rows x cols (at
    // least the screen's size); empty when nothing changed.
    std::string update(const CellScreen& screen, int rows, int cols);
    // A text alone on the cleared terminal, broken into lines at blanks to fit cols.
    std::string message(std::string_view text, int rows, int cols);
    // Giving the terminal back: attributes and colours reset, the cursor shown; the alternate
    // screen left (the cursor first on the last row), or, on a terminal that has none, the
    // screen cleared and the cursor at the top left.
    std::string leave(int rows) const;
    std::string bell() const;

  private:
    struct Glyph {
        std::string bytes;
        bool acs = false;  // in the line-drawing set
    };
    void clear_all(std::string& out);
    void move_to(std::string& out, int row, int col, int cols);
    void set_look(std::string& out, const Look& want);
    void set_acs(std::string& out, bool on);
    void put_cell(std::string& out, int i, Cell c, int cols);
    // Erases the blanks from cell i on when that is shorter than writing them; the number of
    // cells erased (0: none).
    int erase_blanks(std::string& out, const CellScreen& screen, int i, int cols);
    const Glyph& glyph_of(Cell c) const;
    bool erasable(const Look& l) const;

    TerminalCaps caps_;
    LookAbilities can_;
    std::array<Look, 256> looks_{};
    std::array<Glyph, 256> glyphs_{};
    Glyph blank_{" ", false};
    Look clear_look_{};  // what a cleared cell looks like

    bool valid_ = false;
    std::array<Cell, screen_cells> shown_{};
    std::bitset<screen_cells> known_;
    bool cursor_known_ = false;  // where it is
    int row_ = 0, col_ = 0;
    bool cursor_visible_ = true;  // as the terminal shows it
    bool look_known_ = false;
    Look look_{};
    int acs_ = -1;  // the line-drawing set: 0 off, 1 on, -1 not known
    bool sgr0_ends_acs_ = false;
};

}  // namespace host
