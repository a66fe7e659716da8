#pragma once
// The two ways a value is laid into a fixed field of a frame or a reply: a number as decimal
// digits, a text padded with spaces; and the way back from digits to a number.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// A decimal field of exactly `width` digits: the value's zero-padded digits, cut to the field
// (so 123 in a 2-digit field is "12").
std::string digits(unsigned value, std::size_t width);

// The text in a field of `width` characters: padded on the right with spaces, or cut.
std::string padded(std::string_view text, std::size_t width);

// The number a field of digits holds; nothing when the field is empty or holds anything but
// the digits 0 to 9.
std::optional<unsigned> digits_value(std::string_view field);

}  // namespace protocol
