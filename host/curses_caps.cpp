#include "host/curses_caps.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
// term.h defines a macro for every capability name: it stays in this file.
#include <term.h>

namespace host {
namespace {

std::string* collecting = nullptr;

int collect_char(int c) {
    *collecting += static_cast<char>(c);
    return c;
}

bool present(const char* cap) {
    return cap != nullptr && cap != reinterpret_cast<const char*>(-1);
}

// Appends what a capability puts out, its padding done.
void append(std::string& out, const char* cap) {
    if (!present(cap)) return;
    collecting = &out;
    tputs(cap, 1, collect_char);
    collecting = nullptr;
}

}  // namespace

std::string curses_exit_sequence() {
    std::string s;
    append(s, tigetstr("sgr0"));
    if (has_colors()) append(s, tigetstr("op"));
    if (const char* cup = tigetstr("cup"); present(cup)) append(s, tiparm(cup, LINES - 1, 0));
    append(s, tigetstr("cnorm"));
    append(s, tigetstr("rmcup"));
    append(s, tigetstr("rmkx"));  // as the terminal library leaves it: cursor keys normal
    return s;
}

}  // namespace host
