#pragma once
// The command line of dishcal: --site FILE and the names of its two satellites, besides --help
// and --version.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace dishcal {

struct Options {
    std::string site;  // the site file to write after a calculation, if any
    // The two satellites' names in the site file's satellite lines (the web page shows them).
    std::string sat1_name = "satellite 1", sat2_name = "satellite 2";
};

// Returns the exit status when the command line is answered here (help, version, a wrong
// argument), or nothing when the calculator is to run with the options.
std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err, Options& options);

}  // namespace dishcal
