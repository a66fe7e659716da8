#pragma once
// The pieces the readers of pointing's text files share: the next line whatever its end, a
// line without its outer blanks, printable text, and a plain decimal number.
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace pointing {

// The next line of text, without its end: LF, CR LF, or CR alone as old Mac editors write.
inline std::string_view next_line(std::string_view& text) {
    const auto end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    std::size_t skip = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && end + 1 < text.size() &&
        text[end + 1] == '\n')
        ++skip;
    text.remove_prefix(skip);
    return line;
}

// Without the spaces and tabs at either end.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Printable ASCII and tabs only.
inline bool printable_text(std::string_view s) {
    for (const char c : s)
        if ((c < 0x20 || c > 0x7E) && c != '\t') return false;
    return true;
}

// A decimal number and nothing else (a leading "+" allowed), finite.
inline std::optional<double> plain_number(std::string_view s) {
    double v = 0.0;
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace pointing
