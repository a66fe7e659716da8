#pragma once
// Checks of the texts a program shows the user.
#include <cstddef>
#include <string_view>

#include "fuzz/check.h"

// No control character but the line feed and the tab: nothing that moves a terminal's cursor
// back, rewrites what it shows or starts an escape sequence.
inline void check_no_controls(std::string_view s, const char* what) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        FUZZ_CHECK(c == '\n' || c == '\t' || (c >= 0x20 && c != 0x7F),
                   "%s holds the byte %02x at %zu", what, c, i);
    }
}
