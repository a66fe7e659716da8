#pragma once
// One command line of the rotator protocol, as Hamlib's rotctld takes it: a one-character
// command ("p", "P 180 45") or its long form after a backslash ("\get_pos"), its arguments
// separated by spaces. A first character of "+", ";", "|" or "," asks for the extended
// answer: the command's name, then each value on a line of its own with its label, then the
// result code, the lines separated by a line end ("+") or by that character.
#include <string>
#include <string_view>
#include <vector>

namespace rotd {

enum class Verb {
    get_pos,
    set_pos,
    stop,
    park,
    move,
    reset,
    get_info,
    get_status,
    dump_state,
    quit,
    unknown,  // no such command here
};

struct Request {
    Verb verb = Verb::unknown;
    char extended = 0;              // the extended answer's separator, 0 for the plain answer
    std::string name;               // the long name ("set_pos"), for the extended answer
    std::vector<std::string> args;  // as sent
    bool args_ok = false;           // as many as the command takes, each a number
    // The arguments read, when args_ok.
    double azimuth = 0.0, elevation = 0.0;
    int direction = 0, speed = 0, reset = 0;
};

Request parse_request(std::string_view line);

// A decimal number as clients send it: C form, or a comma for the point (a client in a
// locale that writes one); the whole text, finite, a digit after the point or comma.
bool parse_decimal(std::string_view text, double& value);
bool parse_integer(std::string_view text, int& value);

}  // namespace rotd
