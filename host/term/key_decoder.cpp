#include "host/term/key_decoder.h"

#include <cstdlib>
#include <string_view>

#include "host/term/cp437.h"

namespace host {
namespace {

constexpr std::size_t max_sequence = 16;

Key ext(std::uint8_t s, std::uint8_t mods = mod_none) {
    return Key{0, s, mods};
}

// The extended key that "ESC [ n ~" stands for, or scan 0.
std::uint8_t tilde_key(int n) {
    switch (n) {
        case 1:
        case 7:
            return scan::home;
        case 2:
            return scan::ins;
        case 3:
            return scan::del;
        case 4:
        case 8:
            return scan::end;
        case 5:
            return scan::pgup;
        case 6:
            return scan::pgdn;
        case 11:
            return scan::f1;
        case 12:
            return scan::f2;
        case 13:
            return scan::f3;
        case 14:
            return scan::f4;
        case 15:
            return scan::f5;
        case 17:
            return scan::f6;
        case 18:
            return scan::f7;
        case 19:
            return scan::f8;
        case 20:
            return scan::f9;
        case 21:
            return scan::f10;
        case 23:
            return scan::f11;
        case 24:
            return scan::f12;
        default:
            return 0;
    }
}

// Arrows, Home/End and F1-F4 share their final letters between CSI and SS3 forms.
std::uint8_t letter_key(std::uint8_t final_byte) {
    switch (final_byte) {
        case 'A':
            return scan::up;
        case 'B':
            return scan::down;
        case 'C':
            return scan::right;
        case 'D':
            return scan::left;
        case 'H':
            return scan::home;
        case 'F':
            return scan::end;
        case 'P':
            return scan::f1;
        case 'Q':
            return scan::f2;
        case 'R':
            return scan::f3;
        case 'S':
            return scan::f4;
        default:
            return 0;
    }
}

// The modifiers of an xterm-style parameter ("1;5": 1 + 4 for Ctrl), none when absent.
std::uint8_t modifiers(std::string_view params) {
    const std::size_t semi = params.find(';');
    if (semi == std::string_view::npos) return mod_none;
    const int m = std::atoi(std::string(params.substr(semi + 1)).c_str()) - 1;
    if (m <= 0) return mod_none;
    std::uint8_t mods = mod_none;
    if (m & 1) mods |= mod_shift;
    if (m & (2 | 8)) mods |= mod_alt;  // Alt, or Meta where the terminal tells them apart
    if (m & 4) mods |= mod_ctrl;
    return mods;
}

// The PC's extended key for a key pressed with modifiers: Ctrl and Alt give keys of their own
// (Ctrl+Up is 141, Alt+Up 152), Shift changes only the function keys' codes. 0: the PC has no
// such key.
std::uint8_t modified_scan(std::uint8_t s, std::uint8_t mods) {
    struct Row {
        std::uint8_t plain, shift, ctrl, alt;
    };
    static constexpr Row rows[] = {
        {scan::up, scan::up, 141, 152},     {scan::down, scan::down, 145, 160},
        {scan::left, scan::left, 115, 155}, {scan::right, scan::right, 116, 157},
        {scan::home, scan::home, 119, 151}, {scan::end, scan::end, 117, 159},
        {scan::pgup, scan::pgup, 132, 153}, {scan::pgdn, scan::pgdn, 118, 161},
        {scan::ins, scan::ins, 146, 162},   {scan::del, scan::del, 147, 163},
        {scan::f11, 135, 137, 139},         {scan::f12, 136, 138, 140},
    };
    if (mods == mod_none) return s;
    if (s >= scan::f1 && s <= scan::f10) {
        const int i = s - scan::f1;
        if (mods & mod_ctrl) return static_cast<std::uint8_t>(94 + i);
        if (mods & mod_alt) return static_cast<std::uint8_t>(104 + i);
        return static_cast<std::uint8_t>(84 + i);
    }
    for (const Row& r : rows) {
        if (r.plain != s) continue;
        if (mods & mod_ctrl) return r.ctrl;
        if (mods & mod_alt) return r.alt;
        return r.shift;
    }
    return 0;
}

// The key for scan code s pressed with mods, or none.
void push_extended(std::uint8_t s, std::uint8_t mods, std::vector<Key>& out) {
    if (s == 0) return;
    if (const std::uint8_t m = modified_scan(s, mods)) out.push_back(ext(m, mods));
}

bool starts_string_report(std::uint8_t b) {
    return b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_';  // OSC DCS SOS PM APC
}

}  // namespace

void KeyDecoder::ground_byte(std::uint8_t b, std::uint8_t mods, std::vector<Key>& out) {
    if (b == 0x00) {
        out.push_back(Key{' ', scan::space, static_cast<std::uint8_t>(mods | mod_ctrl)});
    } else if (b == '\r' || b == '\n') {
        out.push_back(Key{13, scan::enter, mods});
    } else if (b == 0x7F || b == 0x08) {
        out.push_back(Key{8, scan::backspace, mods});
    } else if ((mods & mod_alt) && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))) {
        // Alt+letter is an extended key on the PC: NUL and the letter's scan code.
        out.push_back(ext(key_for_char(b).scan, mods));
    } else if (b < 0x80) {
        out.push_back(key_for_char(b, mods));
    }
}

void KeyDecoder::feed(std::uint8_t b, std::int64_t now_us, std::vector<Key>& out) {
    switch (state_) {
        case State::ground:
            if (b == 0x1B) {
                state_ = State::esc;
                esc_at_us_ = now_us;
            } else if (b >= 0xC2 && b <= 0xF4) {
                state_ = State::utf8;
                esc_at_us_ = now_us;
                utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
                utf8_code_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
            } else if (b < 0x80) {
                ground_byte(b, mod_none, out);
            }
            return;
        case State::esc:
            if (b == '[') {
                state_ = State::csi;
                seq_.clear();
                linux_fkey_ = false;
            } else if (b == 'O') {
                state_ = State::ss3;
                seq_.clear();
            } else if (starts_string_report(b)) {
                state_ = State::report;
                report_start_ = b;
                report_left_ = max_report;
                esc_at_us_ = now_us;
            } else if (b == 0x1B) {
                out.push_back(keys::esc);
                esc_at_us_ = now_us;
            } else {
                state_ = State::ground;
                ground_byte(b, mod_alt, out);
            }
            return;
        case State::csi:
            if (seq_.empty() && !linux_fkey_ && b == '[') {
                linux_fkey_ = true;  // the Linux console's F1-F5: ESC [ [ A to E
            } else if (linux_fkey_) {
                linux_fkey_ = false;
                state_ = State::ground;
                if (b >= 'A' && b <= 'E')
                    out.push_back(ext(static_cast<std::uint8_t>(scan::f1 + (b - 'A'))));
            } else if (b >= 0x20 && b <= 0x3F) {
                if (seq_.size() < max_sequence) seq_ += static_cast<char>(b);
            } else if (b == 'M' && seq_.empty()) {
                // An X10 mouse report: three bytes of any value follow.
                state_ = State::mouse;
                report_left_ = 3;
                esc_at_us_ = now_us;
            } else if (b >= 0x40 && b <= 0x7E) {
                seq_ += static_cast<char>(b);
                state_ = State::ground;
                finish_csi(out);
            } else {
                // A control byte cuts the sequence off; it counts on its own.
                state_ = State::ground;
                feed(b, now_us, out);
            }
            return;
        case State::ss3:
            if ((b >= '0' && b <= '9') || b == ';') {
                if (seq_.size() < max_sequence) seq_ += static_cast<char>(b);
                return;
            }
            state_ = State::ground;
            if (b < 0x20 || b > 0x7E) {
                feed(b, now_us, out);  // a control byte cuts it off
                return;
            }
            finish_ss3(b, out);
            return;
        case State::mouse:
            esc_at_us_ = now_us;
            if (--report_left_ == 0) state_ = State::ground;
            return;
        case State::report:
        case State::report_esc:
            report_byte(b, now_us, out);
            return;
        case State::utf8:
            if ((b & 0xC0) != 0x80) {
                state_ = State::ground;
                feed(b, now_us, out);
                return;
            }
            utf8_code_ = (utf8_code_ << 6) | (b & 0x3F);
            if (--utf8_left_ == 0) {
                state_ = State::ground;
                if (auto c = unicode_to_cp437(utf8_code_); c && *c >= 0x80)
                    out.push_back(Key{*c, 0, mod_none});
            }
            return;
    }
}

void KeyDecoder::finish_csi(std::vector<Key>& out) {
    const char final_byte = seq_.back();
    const std::string params = seq_.substr(0, seq_.size() - 1);
    const bool numeric = params.find_first_not_of("0123456789;") == std::string::npos;
    if (!numeric) {
        // Private forms (SGR mouse "<", replies with "?" or ">"): not keys.
    } else if (final_byte == '~') {
        push_extended(tilde_key(std::atoi(params.c_str())), modifiers(params), out);
    } else if (final_byte == 'Z') {
        if (params.empty()) out.push_back(ext(scan::tab, mod_shift));
    } else {
        push_extended(letter_key(static_cast<std::uint8_t>(final_byte)), modifiers(params), out);
    }
    // Anything else (mouse reports, private replies) is not a key.
    seq_.clear();
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte, std::vector<Key>& out) {
    // Some terminals put the modifier straight after SS3 ("ESC O 5 A").
    const std::uint8_t mods = modifiers("1;" + seq_);  // "1;" alone: none
    seq_.clear();
    if (final_byte == 'M') {
        if (mods == mod_none) out.push_back(keys::enter);
    } else {
        push_extended(letter_key(final_byte), mods, out);
    }
}

void KeyDecoder::report_byte(std::uint8_t b, std::int64_t now_us, std::vector<Key>& out) {
    esc_at_us_ = now_us;
    if (state_ == State::report_esc) {
        state_ = State::ground;
        if (b == '\\') return;  // ST: the report is over
        // Esc and another byte: the report was cut off, a new sequence begins.
        state_ = State::esc;
        feed(b, now_us, out);
        return;
    }
    if (b == 0x07 || b == 0x18 || b == 0x1A) {  // BEL ends it; CAN and SUB cancel it
        state_ = State::ground;
    } else if (b == 0x1B) {
        state_ = State::report_esc;
    } else if (--report_left_ <= 0) {
        state_ = State::ground;
    }
}

std::optional<std::int64_t> KeyDecoder::due_us() const {
    if (state_ == State::ground) return std::nullopt;
    return esc_at_us_ + esc_wait_us;
}

void KeyDecoder::expire(std::int64_t now_us, std::vector<Key>& out) {
    if (state_ == State::ground || now_us < esc_at_us_ + esc_wait_us) return;
    switch (state_) {
        case State::esc:
            out.push_back(keys::esc);
            break;
        case State::ss3:
            out.push_back(ext(key_for_char('O').scan, mod_alt));
            break;
        case State::csi:
            if (seq_.empty() && !linux_fkey_)
                out.push_back(Key{'[', key_for_char('[').scan, mod_alt});
            break;
        case State::report:
            // Esc and the letter alone were Alt and a key, not the start of a report.
            if (report_left_ == max_report) ground_byte(report_start_, mod_alt, out);
            break;
        default:
            break;
    }
    state_ = State::ground;
    seq_.clear();
    linux_fkey_ = false;
}

}  // namespace host
