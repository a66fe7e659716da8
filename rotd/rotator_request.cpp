/*
 * Turns one line of text into a Request without touching the rotator. Failure shows in two stages:
 * command stays null when no row matches, and args_ok stays false when the arguments don't fit the
 * row found. Callers must test them in that order before using the values.
 */
#include "rotd/rotator_request.h"

#include "rotd/number_text.h"

namespace rotd {
namespace {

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

bool read_args(const std::vector<ArgKind>& kinds, const std::vector<std::string>& texts,
               Args& values) {
    // The count must match exactly, extra words included; the second test keeps the index below
    // within the arrays of Args.
    if (texts.size() != kinds.size() || kinds.size() > max_args) return false;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const bool read = kinds[i] == ArgKind::decimal ? parse_decimal(texts[i], values.decimal[i])
                                                       : parse_integer(texts[i], values.integer[i]);
        if (!read) return false;
    }
    return true;
}

}  // namespace

Request parse_request(std::string_view line) {
    Request r;
    while (!line.empty() && space(line.front())) line.remove_prefix(1);
    if (line.empty()) return r;
    // The prefix is taken off before the command is read: "+p" gives the separator '\n' and the
    // letter p, ";p" gives ';'.
    if (std::string_view("+;|,").find(line.front()) != std::string_view::npos) {
        r.extended = line.front() == '+' ? '\n' : line.front();
        line.remove_prefix(1);
    }
    if (line.empty()) return r;
    std::string_view rest;
    if (line.front() == '\\') {
        std::size_t end = 1;
        while (end < line.size() && !space(line[end])) ++end;
        r.command = find_command(line.substr(1, end - 1));
        rest = line.substr(end);
    } else {
        r.command = find_command(line.front());
        // Arguments may follow the letter directly: "P180 45" leaves "180 45" to split.
        rest = line.substr(1);
    }
    if (!r.command) return r;
    r.args = split(rest);
    r.args_ok = read_args(r.command->args, r.args, r.values);
    return r;
}

}  // namespace rotd
