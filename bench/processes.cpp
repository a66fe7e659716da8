/*
 * Starts programs as children and collects their output and the kernel's figures on them. A child
 * has either a pseudo-terminal, read through its master side, or a pipe read through the process
 * object; the other calls work on whichever there is. With a terminal, waiting for the end also
 * means reading, before and after the process stops.
 */
#include "bench/processes.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

using host::testing::ChildOptions;
using host::testing::ChildProcess;
using host::testing::Stream;

std::int64_t now_us() {
    return host::testing::steady_now_us();
}

// terminal_ takes its descriptor from the member pty_, since the parameter has been moved from by
// then; this relies on pty_ being declared first. Without a terminal it gets -1 and is not read.
Child::Child(std::optional<host::PseudoTerminal> pty, ChildProcess process)
    : pty_(std::move(pty)),
      terminal_(pty_ ? pty_->master_fd() : -1),
      process_(std::move(process)) {}

Child Child::on_terminal(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& dir) {
    auto pty = host::PseudoTerminal::open();
    if (!pty) throw std::runtime_error(pty.reason());
    // The size is set before the program starts, so that it finds 25 by 80 at its first look.
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(pty->master_fd(), TIOCSWINSZ, &ws);
    ChildOptions o{Stream::terminal, Stream::terminal, Stream::terminal};
    o.terminal = pty->slave_path();
    o.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    o.env.insert(o.env.end(), env.begin(), env.end());
    o.dir = dir;
    ChildProcess process(program, args, o);
    return Child(*std::move(pty), std::move(process));
}

Child Child::with_pipe(const std::string& program, const std::vector<std::string>& args) {
    return Child(std::nullopt,
                 ChildProcess(program, args, {Stream::null, Stream::pipe, Stream::null}));
}

void Child::type(std::string_view keys) {
    // Without a terminal the keys are dropped, as standard input is then /dev/null.
    if (pty_) {
        [[maybe_unused]] ssize_t n = ::write(pty_->master_fd(), keys.data(), keys.size());
    }
}

Child::End Child::wait_end(int timeout_ms) {
    if (!pty_) return process_.wait_end(timeout_ms);
    // The terminal is read while waiting: a program blocked on a full terminal never ends.
    const std::int64_t until = now_us() + timeout_ms * 1000LL;
    // Each read waits 100 ms at most, so that the loop soon notices an exit. The added 1 keeps a
    // remainder under a millisecond from becoming a zero wait that spins.
    while (process_.running() && now_us() < until)
        terminal_.read_once(
            static_cast<int>(std::min<std::int64_t>((until - now_us()) / 1000 + 1, 100)));
    const End end =
        process_.wait_end(static_cast<int>(std::max<std::int64_t>(0, (until - now_us()) / 1000)));
    // What it wrote before it ended.
    for (int i = 0; i < 10000 && !terminal_.closed(); ++i) {
        // A poll with no wait ends the drain as soon as nothing is left to read, even if the
        // terminal has not reported its close.
        pollfd p{terminal_.fd(), POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        terminal_.read_once(0);
    }
    return end;
}

// A process that is already gone leaves both files unopened and the counts at 0.
CpuAccount cpu_account(pid_t pid) {
    CpuAccount a;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // After the command name in parentheses: state (field 3) ... utime (14), stime (15).
    const auto close = line.rfind(')');
    // The command name may itself hold spaces or parentheses, so the last ")" is the one that
    // closes it; 2 more characters lead to field 3.
    if (close != std::string::npos) {
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        a.ticks = utime + stime;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line)) {
        // Matching only at the start of the line keeps the "nonvoluntary" line out of this count;
        // 24 and 27 are the lengths of the labels.
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            a.voluntary_switches = std::atoll(line.c_str() + 24);
        else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            a.involuntary_switches = std::atoll(line.c_str() + 27);
    }
    return a;
}

long clock_ticks_per_second() {
    // Divides CpuAccount::ticks into seconds: 250 ticks at 100 a second are 2.5 s.
    return ::sysconf(_SC_CLK_TCK);
}

}  // namespace bench
