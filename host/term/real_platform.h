#pragma once
// The platform of the real programs: the terminal, the steady clock, ppoll() and termios.
#include <functional>
#include <memory>
#include <string>

#include "host/term/platform.h"
#include "host/term/terminal.h"

namespace host {

// Runs body on the real platform and returns the program's exit status. It opens the terminal
// (a clear message and status 1 when there is none), presents the screen whenever the program
// waits, and gives the terminal back on every way out. A signal ends the program with status
// 128 + signal; an exception escaping body is reported on standard error after the terminal is
// restored, with status 1. A final screen (Terminal::Options) that cannot be written is
// reported too, and makes a status of 0 a 1.
int run_on_terminal(const Terminal::Options& options, const std::function<int(Platform&)>& body);

}  // namespace host
