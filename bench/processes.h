#pragma once
// The programs as child processes, for measuring them from outside: on a pseudo-terminal of
// 80 x 25 as their controlling terminal (the operator's terminal), or with a pipe on standard
// output (the simulator); what they write is read and time-stamped as it comes; the keys are
// typed on the master side. The kernel's accounts of them: processor time and wake-ups from
// /proc, and the peak resident memory when they end.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/serial/pty.h"
#include "host/testing/child_process.h"

namespace bench {

std::int64_t now_us();

// A program under measurement: the child process and what it writes, on its terminal or its
// pipe.
class Child {
  public:
    using End = host::testing::ChildProcess::End;

    // On a new pseudo-terminal of 25 rows of 80 columns, with TERM=xterm-256color and a UTF-8
    // locale, and these variables ("NAME=value") besides. Throws std::runtime_error.
    static Child on_terminal(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& dir);
    // Standard input from /dev/null, standard output to a pipe, standard error to /dev/null.
    static Child with_pipe(const std::string& program, const std::vector<std::string>& args);

    pid_t pid() const { return process_.pid(); }
    // Everything it wrote so far, and when the last of it came.
    const std::string& output() const { return reader().text(); }
    std::int64_t last_output_us() const { return reader().last_output_us(); }

    void read_for(int ms) { reader().read_for(ms); }
    bool wait_for_text(std::string_view text, int timeout_ms) {
        return reader().wait_for_text(text, timeout_ms);
    }
    bool wait_for_quiet(int quiet_ms, int timeout_ms) {
        return reader().wait_for_quiet(quiet_ms, timeout_ms);
    }
    // The next line of output (without its line end), waiting up to timeout_ms.
    std::optional<std::string> read_line(int timeout_ms) { return reader().take_line(timeout_ms); }
    // Keys on the terminal.
    void type(std::string_view keys);
    // Reads its output until it ends (SIGKILL after timeout_ms) and collects its account.
    End wait_end(int timeout_ms);
    void signal(int signo) { process_.signal(signo); }

  private:
    Child(std::optional<host::PseudoTerminal> pty, host::testing::ChildProcess process);
    host::testing::OutputReader& reader() { return pty_ ? terminal_ : process_.out(); }
    const host::testing::OutputReader& reader() const { return pty_ ? terminal_ : process_.out(); }

    std::optional<host::PseudoTerminal> pty_;  // the master side, read by terminal_
    host::testing::OutputReader terminal_;
    host::testing::ChildProcess process_;
};

// User and system time in clock ticks (utime + stime of /proc/PID/stat), and the context
// switches of /proc/PID/status: each voluntary one is a wake-up after the process waited.
struct CpuAccount {
    long long ticks = 0;
    long long voluntary_switches = 0;
    long long involuntary_switches = 0;
};
CpuAccount cpu_account(pid_t pid);
long clock_ticks_per_second();

}  // namespace bench
