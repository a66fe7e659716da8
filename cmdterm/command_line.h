#pragma once
// The command line of cmdterm: it takes no arguments but --help and --version.
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace cmdterm {

// Returns the exit status when the command line is answered here (help, version, a wrong
// argument), or nothing when the terminal is to run.
std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err);

}  // namespace cmdterm
