#pragma once
// One command line of the rotator protocol, as Hamlib's rotctld takes it: a one-character
// command ("p", "P 180 45") or its long form after a backslash ("\get_pos"), its arguments
// separated by spaces. A first character of "+", ";", "|" or "," asks for the extended
// answer: the command's name, then each value on a line of its own with its label, then the
// result code, the lines separated by a line end ("+") or by that character. The commands and
// their arguments are those of the table (rotator_commands.h).
#include <string>
#include <string_view>
#include <vector>

#include "rotd/rotator_commands.h"

namespace rotd {

struct Request {
    const Command* command = nullptr;  // nullptr: no such command here
    char extended = 0;                 // the extended answer's separator, 0 for the plain answer
    std::vector<std::string> args;     // as sent
    bool args_ok = false;              // as many as the command takes, each of its kind
    Args values;                       // the arguments read, when args_ok
};

Request parse_request(std::string_view line);

}  // namespace rotd
