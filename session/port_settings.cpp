/*
 * Turns the port and rate texts into numbers, accepting only values the serial layer knows and
 * giving nothing for the rest.
 */
#include "session/port_settings.h"

#include <array>
#include <charconv>

namespace session {
namespace {

constexpr std::array<int, 10> known_rates = {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<int> port_number(std::string_view port) {
    port = trimmed(port);
    if (port == "1") return 1;
    if (port == "2") return 2;
    return std::nullopt;
}

std::optional<int> known_rate(std::string_view text) {
    text = trimmed(text);
    int rate = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
    // from_chars alone would take "9600x" as 9600; requiring the whole text to be used refuses it.
    // A number too large for int is refused through ec.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    for (int r : known_rates)
        if (r == rate) return rate;
    return std::nullopt;
}

}  // namespace session
