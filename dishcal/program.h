#pragma once
// The program's arguments and its choice of front end: the screen when standard input is a
// terminal, plain lines when it is not (a pipe or a file).
#include <functional>
#include <iosfwd>
#include <span>
#include <string_view>

namespace dishcal {

struct ProgramIo {
    bool input_is_terminal;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    std::function<int()> run_screen;  // the screen front end on the user's terminal
};

// args without the program name. Returns the exit status.
int run_program(std::span<const std::string_view> args, const ProgramIo& io);

}  // namespace dishcal
