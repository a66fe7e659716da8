#pragma once
// The glyphs of code page 437, the PC's character set: every one of the 256 byte values is a
// picture (0x01 to 0x1F and 0x7F included), never a control character.
#include <cstdint>
#include <optional>

namespace host {

char32_t cp437_to_unicode(std::uint8_t byte);
// The byte whose glyph is this code point, if code page 437 has it.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code);

// For terminals that cannot show UTF-8: the glyph of the terminal's line-drawing set that
// stands for a byte, if one does.
enum class LineArt : std::uint8_t {
    none,
    hline,
    vline,
    ulcorner,
    urcorner,
    llcorner,
    lrcorner,
    ltee,
    rtee,
    btee,
    ttee,
    plus,
    block,
    checker,
    board,
    uarrow,
    darrow,
    larrow,
    rarrow,
    diamond,
    bullet,
    degree,
    plminus,
    lequal,
    gequal,
    pi,
    sterling,
};
LineArt cp437_line_art(std::uint8_t byte);
// A printable ASCII look-alike of a byte's glyph.
char cp437_ascii(std::uint8_t byte);

}  // namespace host
