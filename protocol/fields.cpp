/*
 * Lays numbers and text into fixed-width fields, cutting what is too long on the right, and reads
 * digit fields back.
 */
#include "protocol/fields.h"

namespace protocol {

std::string digits(unsigned value, std::size_t width) {
    std::string s = std::to_string(value);
    if (s.size() < width) s.insert(0, width - s.size(), '0');
    return s.substr(0, width);
}

std::string padded(std::string_view text, std::size_t width) {
    std::string s(text.substr(0, width));
    s.resize(width, ' ');
    return s;
}

std::optional<unsigned> digits_value(std::string_view field) {
    // Nine digits reach at most 999999999, so the sum cannot overflow a 32-bit unsigned.
    if (field.empty() || field.size() > 9) return std::nullopt;
    unsigned v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    return v;
}

}  // namespace protocol
