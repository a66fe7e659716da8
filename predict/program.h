#pragma once
// mx8kpredict as a whole, with its outside world passed in: the streams, the time of the run
// and the reading of files.
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "host/core/result.h"

namespace predict {

inline constexpr int exit_ok = 0;
inline constexpr int exit_bad_input = 1;  // a file not read or not valid, the model stopped
inline constexpr int exit_usage = 2;
inline constexpr int exit_unwritten = 3;  // standard output lost

// Files larger than this are no orbit file nor site file (a week's pointing table at one row
// a minute is some 300 KiB; every element set of the catalogue some 3 MiB).
inline constexpr std::size_t max_file_bytes = std::size_t{8} << 20;

struct ProgramIo {
    std::ostream& out;
    std::ostream& err;
    double now;  // Julian date, UTC
    // The whole text of a file, or the system's reason why not.
    std::function<host::Result<std::string>(const std::string& path)> read_file;
};

// The file read through host::read_regular_file, at most max_file_bytes.
host::Result<std::string> read_input_file(const std::string& path);

// args without the program name. Returns the exit status.
int run_program(std::span<const std::string_view> args, const ProgramIo& io);

}  // namespace predict
