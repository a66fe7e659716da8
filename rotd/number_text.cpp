/*
 * Writes and reads numbers with to_chars and from_chars, which take no notice of the locale. Both
 * parsers demand that the whole text be one number, and set value only on success.
 */
#include "rotd/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace rotd {
namespace {

std::string fixed(double v, int decimals) {
    char buf[64];
    // A value that rounds to zero loses its sign here: with two decimals the bound is 0.005, so
    // -0.004 gives 0.00 and not -0.00.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // to_chars fails when the 64 characters do not suffice, as for 1e100, and the text is then a
    // plain 0.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

}  // namespace

std::string two_decimals(double v) {
    return fixed(v, 2);
}

std::string six_decimals(double v) {
    return fixed(v, 6);
}

bool parse_decimal(std::string_view text, double& value) {
    if (text.empty() || text.size() > 40) return false;
    // The whole text must be one number: a sign, digits, a point (or comma) with digits after
    // it, an exponent. from_chars alone would take "30." and so a stray comma after a number.
    std::string s(text);
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t mantissa = digits();
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        // Changed in the copy, since from_chars knows only the point.
        s[i++] = '.';
        const std::size_t fraction = digits();
        if (fraction == 0) return false;
        mantissa += fraction;
    }
    // Digits on both sides of the point count, so .5 passes while e5 or a lone sign does not.
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    if (i != s.size()) return false;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    double v = 0.0;
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // 1e999 has the right form but is out of range, and fails here.
    if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool parse_integer(std::string_view text, int& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    int v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (first == last || ec != std::errc() || end != last) return false;
    value = v;
    return true;
}

}  // namespace rotd
