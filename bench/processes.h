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

#include "host/pty.h"

namespace bench {

std::int64_t now_us();

class Child {
  public:
    // On a new pseudo-terminal of 25 rows of 80 columns, with TERM=xterm-256color and a UTF-8
    // locale, and these variables ("NAME=value") besides. Throws std::runtime_error.
    static Child on_terminal(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& env, const std::string& dir);
    // Standard input from /dev/null, standard output to a pipe, standard error to /dev/null.
    static Child with_pipe(const std::string& program, const std::vector<std::string>& args);

    ~Child();  // a child still running is killed
    Child(Child&&) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;

    pid_t pid() const { return pid_; }
    // Everything it wrote so far, and when the last of it came.
    const std::string& output() const { return output_; }
    std::int64_t last_output_us() const { return last_output_us_; }

    // Reads what comes within ms milliseconds.
    void read_for(int ms);
    // Reads until the text has come (true) or the time is up.
    bool wait_for_text(std::string_view text, int timeout_ms);
    // Reads until nothing has come for quiet_ms (true), or timeout_ms have passed.
    bool wait_for_quiet(int quiet_ms, int timeout_ms);
    // The first line of output (without its line end), waiting up to timeout_ms.
    std::optional<std::string> read_line(int timeout_ms);
    void type(std::string_view keys);

    struct End {
        int status = -1;         // as waitpid gives it
        long peak_rss_kib = -1;  // ru_maxrss
        bool exited_normally() const;
        int exit_code() const;
    };
    // Reads its output until it ends (SIGKILL after timeout_ms) and collects its account.
    End wait_end(int timeout_ms);
    void signal(int signo);

  private:
    Child(pid_t pid, int fd, std::optional<host::PseudoTerminal> pty);
    // One read of what is there, waiting up to timeout_ms; false at the end of output.
    bool read_once(int timeout_ms);

    pid_t pid_ = -1;
    int fd_ = -1;  // the master side, or the read end of the pipe
    std::optional<host::PseudoTerminal> pty_;
    bool ended_ = false;
    bool output_closed_ = false;
    std::string output_;
    std::int64_t last_output_us_ = 0;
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
