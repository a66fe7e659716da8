#pragma once
// The command line of a program that takes no arguments: --help and --version are answered
// (status 0), anything else is refused with a hint (status 2).
#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace host {

inline constexpr int exit_usage = 2;

// Returns the exit status when the command line is answered here, or nothing when the
// program is to run.
inline std::optional<int> no_argument_command_line(std::string_view program, std::string_view help,
                                                   std::span<const std::string_view> args,
                                                   std::ostream& out, std::ostream& err) {
    if (args.empty()) return std::nullopt;
    if (args.size() == 1 && args[0] == "--help") {
        out << help;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << program << " (mx8k) " << MX8K_VERSION << "\n";
        return 0;
    }
    err << program << ": takes no arguments (try --help)\n";
    return exit_usage;
}

}  // namespace host
