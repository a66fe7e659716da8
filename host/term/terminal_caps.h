#pragma once
// What a kind of terminal can do, read once from its terminfo entry: the strings that move the
// cursor, erase, set attributes and colours, switch to the line-drawing set and to the
// alternate screen, and the few flags and numbers that say how they behave. Read into plain
// strings, so that nothing of the terminal library stays allocated after the reading, whether
// or not the entry is found.
#include <optional>
#include <string>

#include "host/core/result.h"

namespace host {

struct TerminalCaps {
    // Reads the entry for the terminal type `name`; a message for the user when the entry
    // cannot be had.
    static Result<TerminalCaps> load(const std::string& name);

    // The string of a capability with its parameters filled in; empty when the capability is
    // empty or absent.
    static std::string expand(const std::string& cap, int p1 = 0, int p2 = 0, int p3 = 0,
                              int p4 = 0, int p5 = 0, int p6 = 0, int p7 = 0, int p8 = 0,
                              int p9 = 0);

    bool alternate_screen() const { return !smcup.empty() && !rmcup.empty(); }
    bool has_colours() const { return colours >= 8 && !setaf.empty() && !setab.empty(); }

    std::string name;

    bool back_colour_erase = false;  // bce: erased cells take the current background
    bool auto_margins = false;       // am
    bool late_wrap = false;          // xenl: the last column does not wrap at once
    int colours = 0;
    int no_colour_video = 0;  // ncv: attributes (bits as sgr's parameters) lost with colours
    int cookie_cells = 0;     // xmc: cells an attribute change takes on the screen

    // The capabilities, their padding taken out (the terminals padding was meant for take
    // XON/XOFF, as ncurses itself assumes for them); empty when the terminal has none.
    std::string cup, home, cr, cud1, hpa, cuf, cuf1;
    std::string clear, ed, el, ech;
    std::string sgr0, sgr, bold, dim, rev, blink, smul, smso;
    std::string setaf, setab, op;
    std::string civis, cnorm, smcup, rmcup, rmkx;
    std::string smacs, rmacs, enacs, acsc;
    std::string bel;
};

}  // namespace host
