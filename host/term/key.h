#pragma once
// A key as the PC keyboard reports it: an ASCII code and a scan code. An ordinary key's text is
// its one character; an extended key (ASCII code 0) reads as NUL followed by the scan code.
#include <cstdint>
#include <string>

namespace host {

enum KeyMods : std::uint8_t { mod_none = 0, mod_shift = 1, mod_ctrl = 2, mod_alt = 4 };

struct Key {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    std::uint8_t mods = mod_none;

    bool extended() const { return ascii == 0; }
    // The key text: one character, or NUL and the scan code.
    std::string text() const {
        return extended() ? std::string{'\0', static_cast<char>(scan)}
                          : std::string(1, static_cast<char>(ascii));
    }
    bool is_extended(std::uint8_t s) const { return extended() && scan == s; }
    bool is_char(char c) const { return !extended() && ascii == static_cast<std::uint8_t>(c); }
    friend bool operator==(const Key&, const Key&) = default;
};

// Scan codes of the extended keys the programs use.
namespace scan {
inline constexpr std::uint8_t f1 = 59, f2 = 60, f3 = 61, f4 = 62, f5 = 63, f6 = 64, f7 = 65,
                              f8 = 66, f9 = 67, f10 = 68, f11 = 133, f12 = 134;
inline constexpr std::uint8_t home = 71, up = 72, pgup = 73, left = 75, right = 77, end = 79,
                              down = 80, pgdn = 81, ins = 82, del = 83;
inline constexpr std::uint8_t esc = 1, backspace = 14, tab = 15, enter = 28, space = 57;
}  // namespace scan

namespace keys {
inline constexpr Key up{0, scan::up}, down{0, scan::down}, left{0, scan::left},
    right{0, scan::right}, pgup{0, scan::pgup}, pgdn{0, scan::pgdn}, del{0, scan::del},
    f2{0, scan::f2}, f3{0, scan::f3};
inline constexpr Key enter{13, scan::enter}, esc{27, scan::esc}, tab{9, scan::tab},
    backspace{8, scan::backspace}, space{32, scan::space};
}  // namespace keys

// The key for an ordinary character, with the scan code of its key on a US keyboard.
Key key_for_char(std::uint8_t ch, std::uint8_t mods = mod_none);

}  // namespace host
