#pragma once
// The cell screen as plain text for a normal terminal: every byte as its code page 437 glyph
// (UTF-8) or as an ASCII look-alike, never as the raw byte.
#include <string>

#include "host/term/cell_screen.h"

namespace host {

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, char32_t code);

// The rows of the screen down to the last one that is not blank, each without its trailing
// blanks and ended by a line feed. Empty when the whole screen is blank.
std::string screen_text(const CellScreen& screen, bool utf8);

}  // namespace host
