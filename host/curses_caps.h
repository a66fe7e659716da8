#pragma once
// What the current curses terminal's capabilities put out, for bytes that must be ready before
// they are needed (the restore after a crash).
#include <string>

namespace host {

// The bytes that take the current curses terminal out of full-screen mode: attributes and
// colours reset, the cursor to the last line and made visible, the alternate screen left, the
// keypad in its normal mode.
std::string curses_exit_sequence();

}  // namespace host
