/*
 * Turns the cell screen into lines of text in two passes. The first trims and converts each row
 * while noting the last one with content; the second joins the rows up to there, since only then
 * is it known which blank rows are trailing.
 */
#include "host/term/screen_text.h"

#include "host/term/cp437.h"

namespace host {
namespace {

// NUL, space and the no-break space all show as a blank cell.
bool blank(std::uint8_t ch) {
    return ch == 0x00 || ch == ' ' || ch == 0xFF;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+2588 becomes E2 96 88.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string screen_text(const CellScreen& screen, bool utf8) {
    std::string rows[screen_rows];
    int last = 0;  // the last row that is not blank, 0 when none is
    for (int r = 1; r <= screen_rows; ++r) {
        // Columns count from 1, so a wholly blank row leaves 0 here and an empty line.
        int end = screen_cols;
        while (end >= 1 && blank(screen.char_at(r, end))) --end;
        std::string& line = rows[r - 1];
        for (int c = 1; c <= end; ++c) {
            const std::uint8_t ch = screen.char_at(r, c);
            // Blanks inside a row become plain spaces, which keeps the columns aligned and NUL out
            // of the text.
            if (blank(ch))
                line += ' ';
            else if (utf8)
                append_utf8(line, cp437_to_unicode(ch));
            else
                line += cp437_ascii(ch);
        }
        // Blank rows between filled ones survive: text in rows 1 and 3 gives three lines.
        if (end >= 1) last = r;
    }
    std::string text;
    for (int r = 1; r <= last; ++r) text += rows[r - 1] + '\n';
    return text;
}

}  // namespace host
