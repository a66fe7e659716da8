#pragma once
// The simulator's console: commands read line by line (from standard input in mx8ksim) that
// inject faults and line conditions into the model or print its state.
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/controller.h"

namespace sim {

struct ConsoleOutcome {
    bool ok = true;        // false: the line was not understood, nothing changed
    bool quit = false;     // the operator asked to end the simulator
    std::string text;      // what to print, one or more lines without the final newline
    bool hang_up = false;  // the line's client is to be dropped (the line's, not the model's)
    std::int64_t back_after_us = 0;  // a pulled adapter's time out
};

// Runs one command line at now_us. Blank lines and "#" comments do nothing.
ConsoleOutcome run_console_command(ControllerModel& model, std::string_view line,
                                   std::int64_t now_us);

// The commands, as help prints them.
std::string console_help();

// The model's state in a few lines.
std::string status_report(const ControllerModel& model);

}  // namespace sim
