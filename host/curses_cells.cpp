/*
 * Draws PC screen cells, each a character byte and an attribute byte, into the curses window
 * stdscr. The constructor works out the glyph of each of the 256 bytes once, so draw only looks it
 * up. For the colours, draw asks attrs_for, which splits the attribute and gets a colour pair from
 * pair_for; pairs are created when first needed and kept for later cells. Refreshing the terminal
 * is left to the caller.
 */
#include "host/curses_cells.h"

#include <wchar.h>

#include "host/cp437.h"

namespace host {
namespace {

// The PC's colour numbers 0-7 (black, blue, green, cyan, red, magenta, brown, light grey) as
// curses numbers them.
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The ACS_ names read a table that curses fills when the screen is set up, so they are looked up
// at run time and not held in a constant array.
chtype line_art_char(LineArt a) {
    switch (a) {
        case LineArt::hline:
            return ACS_HLINE;
        case LineArt::vline:
            return ACS_VLINE;
        case LineArt::ulcorner:
            return ACS_ULCORNER;
        case LineArt::urcorner:
            return ACS_URCORNER;
        case LineArt::llcorner:
            return ACS_LLCORNER;
        case LineArt::lrcorner:
            return ACS_LRCORNER;
        case LineArt::ltee:
            return ACS_LTEE;
        case LineArt::rtee:
            return ACS_RTEE;
        case LineArt::btee:
            return ACS_BTEE;
        case LineArt::ttee:
            return ACS_TTEE;
        case LineArt::plus:
            return ACS_PLUS;
        case LineArt::block:
            return ACS_BLOCK;
        case LineArt::checker:
            return ACS_CKBOARD;
        case LineArt::board:
            return ACS_BOARD;
        case LineArt::uarrow:
            return ACS_UARROW;
        case LineArt::darrow:
            return ACS_DARROW;
        case LineArt::larrow:
            return ACS_LARROW;
        case LineArt::rarrow:
            return ACS_RARROW;
        case LineArt::diamond:
            return ACS_DIAMOND;
        case LineArt::bullet:
            return ACS_BULLET;
        case LineArt::degree:
            return ACS_DEGREE;
        case LineArt::plminus:
            return ACS_PLMINUS;
        case LineArt::lequal:
            return ACS_LEQUAL;
        case LineArt::gequal:
            return ACS_GEQUAL;
        case LineArt::pi:
            return ACS_PI;
        case LineArt::sterling:
            return ACS_STERLING;
        case LineArt::none:
            break;
    }
    // 0 means no shape: the constructor then keeps the ASCII look-alike.
    return 0;
}

}  // namespace

CursesCells::CursesCells(bool utf8) {
    colors_ = has_colors() ? COLORS : 0;
    max_pairs_ = has_colors() ? COLOR_PAIRS : 0;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        Glyph& g = glyphs_[b];
        // The look-alike goes in first, as the fallback for both branches below.
        g.narrow = static_cast<unsigned char>(cp437_ascii(byte));
        if (utf8) {
            // A glyph the locale counts as wide (or unprintable) would shift the rest of the
            // row: such a byte shows as its look-alike instead.
            const auto wc = static_cast<wchar_t>(cp437_to_unicode(byte));
            if (::wcwidth(wc) == 1) g.wide = wc;
        } else if (const chtype acs = line_art_char(cp437_line_art(byte)); acs != 0) {
            g.narrow = acs;
        }
    }
}

short CursesCells::pair_for(short fg, short bg) {
    short& p = pairs_[fg * 8 + bg];
    // Curses reserves pair 0 for the default colours and numbering here starts at 1, so 0 can mark
    // an empty slot.
    if (p != 0) return p;
    if (next_pair_ < max_pairs_ && init_pair(next_pair_, fg, bg) == OK) {
        p = next_pair_++;
        return p;
    }
    // Out of pairs (a terminal with few): the nearest one there is, the same background.
    for (short f = 0; f < 16; ++f) {
        // Takes the lowest foreground number that already has a pair on this background. The slot
        // in p stays empty, and pair 0 is the answer when the background has no pair at all.
        if (pairs_[f * 8 + bg] != 0) return pairs_[f * 8 + bg];
    }
    return 0;
}

attr_t CursesCells::attrs_for(std::uint8_t attr, short& pair) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    const bool bright = fg & 0x08;
    attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    if (colors_ >= 8) {
        // Attribute 0x1E is bright foreground 14 on background 1. The low three bits, 6, give
        // COLOR_YELLOW (3); with 16 colours that becomes 11, with 8 it stays 3 and A_BOLD supplies
        // the brightness. The background becomes COLOR_BLUE (4), so the pair's slot is 11 * 8 + 4
        // = 92 or 3 * 8 + 4 = 28.
        short cfg = curses_colour[fg & 7];
        if (bright && colors_ >= 16)
            cfg = static_cast<short>(cfg + 8);
        else if (bright)
            a |= A_BOLD;
        pair = pair_for(cfg, curses_colour[bg]);
    } else {
        // No colours: a coloured background shows reversed, a bright foreground bold.
        if (bg != 0) a |= A_REVERSE;
        if (bright) a |= A_BOLD;
    }
    return a;
}

void CursesCells::draw(int y, int x, std::uint8_t ch, std::uint8_t attr) {
    short pair = 0;
    const attr_t a = attrs_for(attr, pair);
    const Glyph& g = glyphs_[ch];
    if (g.wide != 0) {
        const wchar_t text[2] = {g.wide, L'\0'};
        cchar_t cc;
        setcchar(&cc, text, a, pair, nullptr);
        mvwadd_wch(stdscr, y, x, &cc);
    } else {
        // A chtype has eight bits for the pair number; the 128 slots of pairs_ keep the numbers at
        // 128 or below, so they fit.
        mvwaddch(stdscr, y, x, g.narrow | a | COLOR_PAIR(pair));
    }
}

}  // namespace host
