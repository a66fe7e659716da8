#pragma once
// A region of the cell screen as pictures a test compares whole: its text, each cell its code
// page 437 glyph in UTF-8, and its attributes, each cell a letter of a legend. Both begin with
// a line break, so that a raw string literal in the test can start on a line of its own.
#include <map>
#include <string>

#include "host/term/cell_screen.h"
#include "host/term/cp437.h"

namespace test_support {

struct Region {
    int top = 1, left = 1, bottom = host::screen_rows, right = host::screen_cols;
};

inline void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text of the region, a line a row; blanks at the end of a line are left out.
inline std::string picture(const host::CellScreen& s, Region r = {}) {
    std::string out = "\n";
    for (int row = r.top; row <= r.bottom; ++row) {
        std::string line;
        std::size_t kept = 0;
        for (int col = r.left; col <= r.right; ++col) {
            append_utf8(line, host::cp437_to_unicode(s.char_at(row, col)));
            if (line.back() != ' ') kept = line.size();
        }
        line.resize(kept);
        out += line + "\n";
    }
    return out;
}

// The attributes of the region, a letter a cell from the legend; '?' for an attribute the
// legend does not name.
inline std::string attr_picture(const host::CellScreen& s, const std::map<int, char>& legend,
                                Region r = {}) {
    std::string out = "\n";
    for (int row = r.top; row <= r.bottom; ++row) {
        for (int col = r.left; col <= r.right; ++col) {
            const auto it = legend.find(s.attr_at(row, col));
            out += it == legend.end() ? '?' : it->second;
        }
        out += "\n";
    }
    return out;
}

}  // namespace test_support
