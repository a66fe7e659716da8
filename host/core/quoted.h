#pragma once
// A piece of the user's input quoted in a message, with every byte that is not printable
// ASCII written as \xNN, so that an escape sequence in a file or a typed line cannot reach the
// terminal the message is printed on.
#include <cstdio>
#include <string>
#include <string_view>

namespace host {

inline std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || c == '\\') {
            char esc[5];
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace host
