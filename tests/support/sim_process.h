#pragma once
// mx8ksim run as a child process for a test, with pipes on its standard input (fault
// commands), output (its device path, command answers) and error.
#include <string>
#include <vector>

#include "host/testing/child_process.h"

namespace sim::testing {

class SimProcess : public host::testing::ChildProcess {
  public:
    SimProcess(const std::string& program, std::vector<std::string> args)
        : ChildProcess(program, args) {}

    // One line of standard output, waiting up to 5 s for it.
    std::string read_line() {
        const auto line = out().take_line(5000);
        return line ? *line : out().closed() ? "<end of output>" : "<no line>";
    }
    // Writes to standard input; false when the pipe refused it.
    bool type(const std::string& s) { return write_input(s); }
    // A console command; returns the first line of its answer (the command has taken effect
    // by then).
    std::string command(const std::string& line) {
        if (!type(line + "\n")) return "<write>";
        return read_line();
    }
    void close_stdin() { close_input(); }
    // The exit status, waiting up to 5 s; -1 if it did not exit by itself by then.
    int wait_exit() { return wait_end(5000).exit_code(); }
    // What it wrote on standard error so far (reading until 0.2 s pass without more).
    std::string error_output() {
        std::size_t had;
        do {
            had = err().text().size();
            err().read_once(200);
        } while (err().text().size() > had);
        return err().text();
    }
};

}  // namespace sim::testing
