#pragma once
// The command line of dishcal: --site FILE, besides --help and --version.
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace dishcal {

struct Options {
    std::string site;  // the site file to write after a calculation, if any
};

// Returns the exit status when the command line is answered here (help, version, a wrong
// argument), or nothing when the calculator is to run with the options.
std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err, Options& options);

}  // namespace dishcal
