#pragma once
// The frame of every program's main(): nothing ends a program as an abort, and nothing it wrote
// is lost without a word.
#include <functional>
#include <string_view>

namespace host {

// The exit status of a program that failed in a way it did not foresee (out of memory), and
// of one whose output was lost unless it gives a status of its own for that.
inline constexpr int exit_failure = 1;

// Runs body and returns its exit status. An exception that escapes body is reported on
// standard error as "PROGRAM: what" with exit_failure. Then standard output is flushed: when
// anything written to it was lost (a full disk, a closed descriptor), that is reported and a
// status of 0 becomes lost_output_status; a message lost on standard error makes it
// lost_output_status too, though it can no longer be told.
int run_main(std::string_view program, const std::function<int()>& body,
             int lost_output_status = exit_failure);

}  // namespace host
