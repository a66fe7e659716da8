/*
 * Formats a command's result in one of two forms: a zero r.extended gives the plain one, and any
 * other value is itself the separator of the extended one.
 */
#include "rotd/answer_text.h"

namespace rotd {

std::string rprt_line(int code) {
    return "RPRT " + std::to_string(code) + "\n";
}

// r.command must not be null.
std::string answer_text(const Request& r, const Answer& a) {
    const Command& c = *r.command;
    // A value beyond the row's outputs is still written, with a default Output.
    auto output = [&](std::size_t i) { return i < c.outputs.size() ? c.outputs[i] : Output{}; };
    if (!r.extended) {
        if (a.code != rprt::ok || c.outputs.empty()) return rprt_line(a.code);
        std::string s;
        for (std::size_t i = 0; i < a.values.size(); ++i)
            s += std::string(output(i).plain) + a.values[i] + "\n";
        return s;
    }
    const std::string sep(1, r.extended);
    std::string s = std::string(c.name) + ":";
    for (const std::string& arg : r.args) s += " " + arg;
    s += sep;
    if (a.code == rprt::ok)
        for (std::size_t i = 0; i < a.values.size(); ++i)
            s += std::string(output(i).label) + a.values[i] + sep;
    // This line ends in a newline whatever the separator.
    return s + rprt_line(a.code);
}

}  // namespace rotd
