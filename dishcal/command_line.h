#pragma once
// The command line of dishcal: it takes no arguments but --help and --version.
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace dishcal {

// Returns the exit status when the command line is answered here (help, version, a wrong
// argument), or nothing when the calculator is to run.
std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err);

}  // namespace dishcal
