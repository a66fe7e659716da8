#pragma once
// The program's arguments and its choice of front end: the screen when standard input is a
// terminal, plain lines when it is not (a pipe or a file); then the site file, when asked for.
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "dishcal/calibration.h"
#include "dishcal/site_writer.h"

namespace dishcal {

// The site file, or the results on standard output, could not be written.
inline constexpr int exit_unwritten = 3;

struct ProgramIo {
    bool input_is_terminal;
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    // The screen front end on the user's terminal, into c.
    std::function<int(Calibration& c)> run_screen;
    // Writes a file; the system's reason when it could not.
    std::function<host::Result<void>(const std::string& path, std::string_view text)> write_file =
        write_site_file;
};

// args without the program name. Returns the exit status.
int run_program(std::span<const std::string_view> args, const ProgramIo& io);

}  // namespace dishcal
