#pragma once
// The command line of mx8kpredict:
//   --site FILE FILE [--sat NAME] [--from TIME] [--hours N] [--step S] [--refraction]
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace predict {

struct Options {
    std::string site;  // the site file, as mx8krotd reads it
    std::string file;  // the orbit: element sets, 11 parameters or a pointing table
    std::string sat;   // the set's name, among several
    std::string from;  // UTC, ISO 8601; the time of the run when empty
    int hours = 24;
    int step = 60;  // seconds
    bool refraction = false;
};

// Returns the exit status when the command line is answered here (help, version, a wrong
// argument), or nothing when the prediction is to run with the options.
std::optional<int> handle_command_line(std::span<const std::string_view> args, std::ostream& out,
                                       std::ostream& err, Options& options);

}  // namespace predict
