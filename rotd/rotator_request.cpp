#include "rotd/rotator_request.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace rotd {
namespace {

struct CommandName {
    char letter;  // 0: long form only
    std::string_view name;
    Verb verb;
    std::size_t arg_count;
};

constexpr std::array<CommandName, 11> commands{{
    {'p', "get_pos", Verb::get_pos, 0},
    {'P', "set_pos", Verb::set_pos, 2},
    {'S', "stop", Verb::stop, 0},
    {'K', "park", Verb::park, 0},
    {'M', "move", Verb::move, 2},
    {'R', "reset", Verb::reset, 1},
    {'_', "get_info", Verb::get_info, 0},
    {'s', "get_status", Verb::get_status, 0},
    {0, "dump_state", Verb::dump_state, 0},
    {'q', "quit", Verb::quit, 0},
    {'Q', "quit", Verb::quit, 0},
}};

bool space(char c) {
    return c == ' ' || c == '\t';
}

std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && space(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !space(s[i])) ++i;
        if (i > start) words.emplace_back(s.substr(start, i - start));
    }
    return words;
}

bool read_args(Request& r) {
    switch (r.verb) {
        case Verb::set_pos:
            return parse_decimal(r.args[0], r.azimuth) && parse_decimal(r.args[1], r.elevation);
        case Verb::move:
            return parse_integer(r.args[0], r.direction) && parse_integer(r.args[1], r.speed);
        case Verb::reset:
            return parse_integer(r.args[0], r.reset);
        default:
            return true;
    }
}

}  // namespace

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
        s[i++] = '.';
        const std::size_t fraction = digits();
        if (fraction == 0) return false;
        mantissa += fraction;
    }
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

Request parse_request(std::string_view line) {
    Request r;
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    if (line.empty()) return r;
    if (std::string_view("+;|,").find(line.front()) != std::string_view::npos) {
        r.extended = line.front() == '+' ? '\n' : line.front();
        line.remove_prefix(1);
    }
    std::string_view rest;
    const CommandName* found = nullptr;
    if (!line.empty() && line.front() == '\\') {
        std::size_t end = 1;
        while (end < line.size() && !space(line[end])) ++end;
        const std::string_view name = line.substr(1, end - 1);
        for (const CommandName& c : commands)
            if (c.name == name) found = &c;
        rest = line.substr(end);
    } else if (!line.empty()) {
        for (const CommandName& c : commands)
            if (c.letter != 0 && c.letter == line.front()) found = &c;
        rest = line.substr(1);
    }
    if (!found) return r;
    r.verb = found->verb;
    r.name = std::string(found->name);
    r.args = split(rest);
    r.args_ok = r.args.size() == found->arg_count && read_args(r);
    return r;
}

}  // namespace rotd
