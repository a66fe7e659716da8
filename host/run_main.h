#pragma once
// The frame of every program's main(): nothing ends a program as an abort, and nothing it wrote
// is lost without a word.
#include <functional>
#include <string_view>

namespace host {

// The exit status of a program whose output could not be written, or that failed in a way it
// did not foresee (out of memory).
inline constexpr int exit_failure = 1;

// Runs body and returns its exit status. An exception that escapes body is reported on
// standard error as "PROGRAM: what" with exit_failure. Then standard output is flushed: when
// anything written to it was lost (a full disk, a closed descriptor), that is reported and a status
// of 0 becomes exit_failure; a message lost on standard error makes it exit_failure too, though it
// can no longer be told.
int run_main(std::string_view program, const std::function<int()>& body);

}  // namespace host
