#include "host/term/terminal_writer.h"

#include <wchar.h>

#include <algorithm>

#include "host/term/cp437.h"
#include "host/term/screen_text.h"

namespace host {
namespace {

// The character that stands for a line-drawing glyph in the VT100's set (as acsc maps them).
char vt100_char(LineArt a) {
    switch (a) {
        case LineArt::hline:
            return 'q';
        case LineArt::vline:
            return 'x';
        case LineArt::ulcorner:
            return 'l';
        case LineArt::urcorner:
            return 'k';
        case LineArt::llcorner:
            return 'm';
        case LineArt::lrcorner:
            return 'j';
        case LineArt::ltee:
            return 't';
        case LineArt::rtee:
            return 'u';
        case LineArt::btee:
            return 'v';
        case LineArt::ttee:
            return 'w';
        case LineArt::plus:
            return 'n';
        case LineArt::block:
            return '0';
        case LineArt::checker:
            return 'a';
        case LineArt::board:
            return 'h';
        case LineArt::uarrow:
            return '-';
        case LineArt::darrow:
            return '.';
        case LineArt::larrow:
            return ',';
        case LineArt::rarrow:
            return '+';
        case LineArt::diamond:
            return '`';
        case LineArt::bullet:
            return '~';
        case LineArt::degree:
            return 'f';
        case LineArt::plminus:
            return 'g';
        case LineArt::lequal:
            return 'y';
        case LineArt::gequal:
            return 'z';
        case LineArt::pi:
            return '{';
        case LineArt::sterling:
            return '}';
        case LineArt::none:
            break;
    }
    return 0;
}

// What the terminal's line-drawing set shows for a VT100 character, from acsc; 0 when none.
char acs_char(const std::string& acsc, char vt100) {
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == vt100) return acsc[i + 1];
    return 0;
}

bool printable(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u != 0x7F && u != 0x9B;  // a CSI byte is never sent as a glyph
}

}  // namespace

TerminalWriter::TerminalWriter(const TerminalCaps& caps, bool utf8) : caps_(caps), can_(caps) {
    for (int a = 0; a < 256; ++a) looks_[a] = look_for(static_cast<std::uint8_t>(a), can_);
    const bool line_drawing = !caps_.acsc.empty() && !caps_.smacs.empty();
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        Glyph& g = glyphs_[b];
        g.bytes = std::string(1, cp437_ascii(byte));
        if (utf8) {
            // A glyph the locale counts as wide (or unprintable) would shift the rest of the
            // row: such a byte shows as its look-alike instead.
            const auto wc = static_cast<wchar_t>(cp437_to_unicode(byte));
            if (::wcwidth(wc) == 1) {
                g.bytes.clear();
                append_utf8(g.bytes, cp437_to_unicode(byte));
            }
        } else if (const char v = vt100_char(cp437_line_art(byte)); v != 0 && line_drawing) {
            if (const char t = acs_char(caps_.acsc, v); t != 0 && printable(t)) {
                g.bytes = std::string(1, t);
                g.acs = true;
            }
        }
    }
    if (caps_.has_colours() && caps_.back_colour_erase) clear_look_ = looks_[default_attr];
    sgr0_ends_acs_ = !caps_.rmacs.empty() && caps_.sgr0.find(caps_.rmacs) != std::string::npos;
}

std::string TerminalWriter::enter() {
    std::string out = caps_.smcup + caps_.enacs + caps_.civis;
    cursor_visible_ = caps_.civis.empty();
    // Whatever the terminal showed before (the shell's screen while the program was stopped)
    // is not known: the next update clears it and sets every attribute it uses.
    valid_ = false;
    cursor_known_ = false;
    look_known_ = false;
    acs_ = -1;
    return out;
}

std::string TerminalWriter::bell() const {
    return caps_.bel.empty() ? std::string("\a") : caps_.bel;
}

std::string TerminalWriter::leave(int rows) const {
    std::string out = caps_.sgr0;
    if (caps_.has_colours()) out += caps_.op;
    if (!caps_.smacs.empty() && !sgr0_ends_acs_) out += caps_.rmacs;
    if (caps_.alternate_screen()) {
        out += TerminalCaps::expand(caps_.cup, std::max(rows, 1) - 1, 0);
        out += caps_.cnorm + caps_.rmcup;
    } else {
        // No screen to go back to: leave this one clean for the shell.
        out +=
            !caps_.clear.empty() ? caps_.clear : TerminalCaps::expand(caps_.cup, 0, 0) + caps_.ed;
        out += caps_.cnorm;
    }
    out += caps_.rmkx;  // cursor keys in their normal mode, as a shell expects them
    return out;
}

const TerminalWriter::Glyph& TerminalWriter::glyph_of(Cell c) const {
    return looks_[cell_attr(c)].hidden ? blank_ : glyphs_[cell_char(c)];
}

bool TerminalWriter::erasable(const Look& l) const {
    // Erased cells take the background colour (where bce says so) but no other attribute.
    return l.attrs == 0 && (l.bg == -1 || caps_.back_colour_erase);
}

void TerminalWriter::set_acs(std::string& out, bool on) {
    if (acs_ == (on ? 1 : 0)) return;
    out += on ? caps_.smacs : caps_.rmacs;
    acs_ = on ? 1 : 0;
}

void TerminalWriter::set_look(std::string& out, const Look& want) {
    if (look_known_ && look_.attrs == want.attrs && look_.fg == want.fg && look_.bg == want.bg)
        return;
    const bool dropping = !look_known_ || (look_.attrs & ~want.attrs) != 0;
    if (dropping || (want.fg < 0 && look_.fg >= 0) || (want.bg < 0 && look_.bg >= 0)) {
        if (!dropping && !caps_.op.empty()) {
            out += caps_.op;  // only the colours go back to the terminal's own
            look_.fg = look_.bg = -1;
        } else {
            // Everything off, then on again what is wanted: by sgr in one string where that is
            // shorter than sgr0 and one string per attribute.
            std::string one_by_one = caps_.sgr0;
            const std::pair<std::uint16_t, const std::string*> bits[] = {
                {look::standout, &caps_.smso}, {look::underline, &caps_.smul},
                {look::reverse, &caps_.rev},   {look::blink, &caps_.blink},
                {look::dim, &caps_.dim},       {look::bold, &caps_.bold}};
            for (const auto& [bit, cap] : bits)
                if (want.attrs & bit) one_by_one += *cap;
            const auto a = want.attrs;
            const int acs = acs_ == 1 ? 1 : 0;
            const std::string combined = TerminalCaps::expand(
                caps_.sgr, a & look::standout ? 1 : 0, a & look::underline ? 1 : 0,
                a & look::reverse ? 1 : 0, a & look::blink ? 1 : 0, a & look::dim ? 1 : 0,
                a & look::bold ? 1 : 0, 0, 0, acs);
            if (!combined.empty() && combined.size() < one_by_one.size()) {
                out += combined;
                acs_ = acs_ == 1 ? 1 : 0;
            } else {
                out += one_by_one;
                if (!sgr0_ends_acs_)
                    acs_ = acs_ == 0 ? 0 : -1;
                else
                    acs_ = 0;
            }
            look_ = Look{want.attrs, -1, -1, false};
            look_known_ = true;
        }
    }
    const std::pair<std::uint16_t, const std::string*> adds[] = {
        {look::standout, &caps_.smso}, {look::underline, &caps_.smul}, {look::reverse, &caps_.rev},
        {look::blink, &caps_.blink},   {look::dim, &caps_.dim},        {look::bold, &caps_.bold}};
    for (const auto& [bit, cap] : adds)
        if ((want.attrs & bit) && !(look_.attrs & bit)) out += *cap;
    look_.attrs = want.attrs;
    if (want.fg >= 0 && want.fg != look_.fg) out += TerminalCaps::expand(caps_.setaf, want.fg);
    if (want.bg >= 0 && want.bg != look_.bg) out += TerminalCaps::expand(caps_.setab, want.bg);
    look_.fg = want.fg;
    look_.bg = want.bg;
}

void TerminalWriter::move_to(std::string& out, int row, int col, int cols) {
    if (cursor_known_ && row_ == row && col_ == col) return;
    std::string best = TerminalCaps::expand(caps_.cup, row, col);
    const auto consider = [&best](std::string s) {
        if (!s.empty() && s.size() < best.size()) best = std::move(s);
    };
    if (row == 0 && col == 0) consider(caps_.home);
    if (cursor_known_ && row == row_ + 1 && col == 0 && !caps_.cr.empty() && !caps_.cud1.empty())
        consider(caps_.cr + caps_.cud1);
    if (cursor_known_ && row == row_) {
        consider(TerminalCaps::expand(caps_.hpa, col));
        if (col > col_) {
            const int n = col - col_;
            consider(TerminalCaps::expand(caps_.cuf, n));
            if (!caps_.cuf1.empty() && n <= 4) {
                std::string steps;
                for (int i = 0; i < n; ++i) steps += caps_.cuf1;
                consider(steps);
            }
            // Writing the cells between again, when they are shown and in the look and set
            // that are in force.
            std::string again;
            bool can = look_known_;
            for (int c = col_; c < col && can && again.size() < best.size(); ++c) {
                const int i = row * screen_cols + c;
                const Cell cell = shown_[i];
                const Glyph& g = glyph_of(cell);
                const Look& l = looks_[cell_attr(cell)];
                can = known_[i] && l.attrs == look_.attrs && l.fg == look_.fg && l.bg == look_.bg &&
                      acs_ == (g.acs ? 1 : 0);
                again += g.bytes;
            }
            if (can) consider(again);
        }
    }
    (void)cols;
    out += best;
    cursor_known_ = true;
    row_ = row;
    col_ = col;
}

void TerminalWriter::put_cell(std::string& out, int i, Cell c, int cols) {
    const int row = i / screen_cols, col = i % screen_cols;
    move_to(out, row, col, cols);
    const Glyph& g = glyph_of(c);
    set_look(out, looks_[cell_attr(c)]);
    if (!caps_.smacs.empty() || g.acs) set_acs(out, g.acs);
    out += g.bytes;
    shown_[i] = c;
    known_[i] = true;
    ++col_;
    // In the last column the terminal may wrap now or at the next character: not known.
    if (col_ >= cols) cursor_known_ = false;
}

int TerminalWriter::erase_blanks(std::string& out, const CellScreen& screen, int i, int cols) {
    const Cell c = screen.at_index(i);
    const Look& l = looks_[cell_attr(c)];
    if (&glyph_of(c) != &blank_ && glyph_of(c).bytes != " ") return 0;
    if (!erasable(l)) return 0;
    const int row = i / screen_cols, col = i % screen_cols;
    // The run: blanks of the same background, to the end of the row at most.
    int n = 0;
    while (col + n < screen_cols) {
        const Cell d = screen.at_index(i + n);
        const Look& m = looks_[cell_attr(d)];
        if (glyph_of(d).bytes != " " || m.attrs != 0 || m.bg != l.bg) break;
        ++n;
    }
    const bool to_row_end = col + n == screen_cols && cols == screen_cols && !caps_.el.empty();
    std::string erase;
    if (to_row_end)
        erase = caps_.el;
    else if (!caps_.ech.empty())
        erase = TerminalCaps::expand(caps_.ech, n);
    // Worth it only when the erasing and the move past it cost less than the blanks; the
    // last run of a row needs no move past it.
    const std::size_t after = to_row_end ? 0 : TerminalCaps::expand(caps_.cuf, n).size();
    if (erase.empty() || (!to_row_end && caps_.cuf.empty()) ||
        erase.size() + after >= static_cast<std::size_t>(n))
        return 0;
    move_to(out, row, col, cols);
    // The background wanted, whatever the foreground: it does not show on a blank.
    Look want = l;
    want.fg = look_known_ && look_.attrs == 0 ? look_.fg : std::int16_t{-1};
    set_look(out, want);
    out += erase;
    for (int k = 0; k < n; ++k) {
        shown_[i + k] = screen.at_index(i + k);
        known_[i + k] = true;
    }
    return n;
}

void TerminalWriter::clear_all(std::string& out) {
    set_look(out, clear_look_);
    out += caps_.clear.empty() ? TerminalCaps::expand(caps_.cup, 0, 0) + caps_.ed : caps_.clear;
    cursor_known_ = true;
    row_ = col_ = 0;
    const bool blank_known = looks_[default_attr] == clear_look_;
    shown_.fill(make_cell(' ', default_attr));
    if (blank_known)
        known_.set();
    else
        known_.reset();
    valid_ = true;
}

std::string TerminalWriter::update(const CellScreen& screen, int rows, int cols) {
    std::string out;
    const bool want_cursor =
        screen.cursor_visible && CellScreen::on_screen(screen.cursor_row, screen.cursor_col);
    if (!want_cursor && cursor_visible_ && !caps_.civis.empty()) {
        out += caps_.civis;
        cursor_visible_ = false;
    }
    if (!valid_) clear_all(out);
    // A terminal that wraps at once from its last cell would scroll: that one cell is left.
    const bool skip_last =
        caps_.auto_margins && !caps_.late_wrap && rows == screen_rows && cols == screen_cols;
    for (int i = 0; i < screen_cells; ++i) {
        const Cell c = screen.at_index(i);
        if (known_[i] && shown_[i] == c) continue;
        if (skip_last && i == screen_cells - 1) continue;
        if (const int n = erase_blanks(out, screen, i, cols); n > 0) {
            i += n - 1;
            continue;
        }
        put_cell(out, i, c, cols);
    }
    if (want_cursor) {
        move_to(out, screen.cursor_row - 1, screen.cursor_col - 1, cols);
        if (!cursor_visible_) {
            out += caps_.cnorm;
            cursor_visible_ = true;
        }
    }
    return out;
}

std::string TerminalWriter::message(std::string_view text, int rows, int cols) {
    std::string out = caps_.sgr0;
    if (caps_.has_colours()) out += caps_.op;
    out += caps_.clear.empty() ? TerminalCaps::expand(caps_.cup, 0, 0) + caps_.ed : caps_.clear;
    out += caps_.civis;
    cursor_visible_ = caps_.civis.empty();
    int row = 0;
    std::string line;
    const auto flush = [&] {
        if (row < rows && !line.empty())
            out += TerminalCaps::expand(caps_.cup, row, 0) + line.substr(0, cols);
        ++row;
        line.clear();
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > cols) flush();
        if (!line.empty()) line += ' ';
        line += word;
    }
    flush();
    valid_ = false;
    cursor_known_ = false;
    look_known_ = false;
    acs_ = -1;
    return out;
}

}  // namespace host
