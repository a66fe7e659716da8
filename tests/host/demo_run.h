#pragma once
// The demo program (terminal_demo) on a pseudo-terminal, for the tests of how the terminal is
// given back: starting it, waiting for its end, and what a terminal given back looks like.
#include <gtest/gtest.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/testing/child_process.h"
#include "tests/host/pty_session.h"

namespace host::testing {

// What the xterm entry gives to leave the alternate screen, and then to put the keypad back in
// its normal mode; and to take the alternate screen.
constexpr std::string_view leave_alternate = "\x1b[?1049l\x1b[23;0;0t";
constexpr std::string_view keypad_normal = "\x1b[?1l\x1b>";
constexpr std::string_view enter_alternate = "\x1b[?1049h";

// What reached the terminal after it was given back: what follows the last exit from the
// alternate screen and the keypad reset. Null when the end is not as it should be.
inline std::optional<std::string> after_giving_back(const std::string& out) {
    std::size_t at = out.rfind(leave_alternate);
    if (at == std::string::npos) return std::nullopt;
    at += leave_alternate.size();
    if (at < out.size() && out[at] == '\r') ++at;
    if (out.compare(at, keypad_normal.size(), keypad_normal) != 0) return std::nullopt;
    return out.substr(at + keypad_normal.size());
}

inline bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

inline termios modes_of(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

// Starts the demo as the session leader on the pseudo-terminal, standard error to a pipe; or,
// with `job_shell`, that program leads the session and runs the demo as its foreground job.
inline ChildProcess start_demo(const PtySession& pty, const std::vector<std::string>& args,
                               const char* term = "xterm-256color",
                               const char* job_shell = nullptr) {
    ChildOptions o;
    o.in = o.out = Stream::terminal;
    o.terminal = pty.slave_path();
    o.unset = {"LINES", "COLUMNS"};
    o.env = {std::string("TERM=") + term, "LC_ALL=C.UTF-8"};
    if (!job_shell) return ChildProcess(TERMINAL_DEMO_PATH, args, o);
    std::vector<std::string> job{TERMINAL_DEMO_PATH};
    job.insert(job.end(), args.begin(), args.end());
    return ChildProcess(job_shell, job, o);
}

// Waits for the program to end, reading its output meanwhile; kills it after 10 s. Returns
// the status waitpid gives.
inline int wait_for_end(PtySession& pty, ChildProcess& demo) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (demo.running()) {
        if (std::chrono::steady_clock::now() > end) {
            ADD_FAILURE() << "the program did not end";
            break;
        }
        pty.read_some(20);
    }
    return demo.wait_end(0).status;  // and what it wrote on standard error
}

}  // namespace host::testing
