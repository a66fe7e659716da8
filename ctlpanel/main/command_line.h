#pragma once
// The command line of ctlpanel: no arguments, or --help, or --version.
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace panel {

// Handles --help and --version (status 0) and refuses any other argument (status 2). With no
// arguments returns nothing: the panel runs.
std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err);

}  // namespace panel
