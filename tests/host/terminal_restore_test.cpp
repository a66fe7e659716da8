// The demo program on a pseudo-terminal, ended in every way a program can end: the terminal
// must be given back exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/term/terminal_caps.h"
#include "tests/host/demo_run.h"

namespace host {
namespace {

using testing::after_giving_back;
using testing::leave_alternate;
using testing::same_modes;
using testing::start_demo;
using testing::wait_for_end;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

// Waits until the program is blocked in read(), outside its event pump (the pump waits in
// ppoll()); false after 5 s.
bool blocked_in_read(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
    for (int i = 0; i < 500; ++i) {
        std::ifstream f(path);
        long number = -1;
        if (f >> number && number == SYS_read) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct WayOut {
    const char* name;
    const char* keys;  // typed once the demo shows its screen
    int signal;        // or sent to it then
    int exit_status;   // -1: killed by `killed_by`
    int killed_by;
    const char* error_message;
    // Waited for after the keys, and then for the program to block outside the pump.
    const char* shown_before_signal = nullptr;
};

void PrintTo(const WayOut& way, std::ostream* os) {
    *os << way.name;
}

class RestoreTest : public ::testing::TestWithParam<WayOut> {};

TEST_P(RestoreTest, GivesTheTerminalBackAsItWas) {
    const WayOut& way = GetParam();
    testing::PtySession pty;
    termios before{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);

    testing::ChildProcess demo = start_demo(pty, {});
    ASSERT_TRUE(pty.wait_for("Terminal demo")) << pty.received();
    if (*way.keys) pty.type(way.keys);
    if (way.shown_before_signal) {
        ASSERT_TRUE(pty.wait_for(way.shown_before_signal)) << pty.received();
        ASSERT_TRUE(blocked_in_read(demo.pid()));
    }
    if (way.signal) demo.signal(way.signal);
    const int status = wait_for_end(pty, demo);
    const std::string out = pty.drain();  // all of it: nothing was drained before
    const std::string errors = demo.err().text();

    if (way.exit_status >= 0) {
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status << "; stderr: " << errors;
        EXPECT_EQ(WEXITSTATUS(status), way.exit_status) << errors;
    } else if (sanitized) {
        // The sanitizers take a crash over and end the program in their own way.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << errors;
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "; stderr: " << errors;
        EXPECT_EQ(WTERMSIG(status), way.killed_by);
    }
    termios after{};
    ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(same_modes(before, after));

    const std::size_t entered = out.rfind("\x1b[?1049h");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_GT(out.rfind(leave_alternate), entered);
    EXPECT_GT(out.rfind("\x1b[?25h"), out.rfind("\x1b[?25l")) << "the cursor stayed hidden";
    EXPECT_EQ(out.find("\x1b]0;PWNED"), std::string::npos);
    EXPECT_EQ(after_giving_back(out), "") << out.substr(entered);
    if (*way.error_message) {
        EXPECT_NE(errors.find(way.error_message), std::string::npos) << errors;
        EXPECT_EQ(out.find(way.error_message), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, RestoreTest,
    ::testing::Values(WayOut{"Esc", "\x1b", 0, 0, 0, ""},
                      WayOut{"Error", "E", 0, 1, 0, "terminal_demo: the demo was asked to fail"},
                      WayOut{"CtrlC", "\x03", 0, 128 + SIGINT, 0, ""},
                      WayOut{"Sigterm", "", SIGTERM, 128 + SIGTERM, 0, ""},
                      WayOut{"Sighup", "", SIGHUP, 128 + SIGHUP, 0, ""},
                      // Outside the pump, blocked on something that never comes: the grace
                      // runs out and the signal ends the program all the same.
                      WayOut{"SigtermWhileBlocked", "H", SIGTERM, 128 + SIGTERM, 0, "",
                             "Blocked outside the pump"},
                      WayOut{"SighupWhileBlocked", "H", SIGHUP, 128 + SIGHUP, 0, "",
                             "Blocked outside the pump"},
                      WayOut{"Abort", "A", 0, -1, SIGABRT, ""},
                      WayOut{"Sigsegv", "", SIGSEGV, -1, SIGSEGV, ""},
                      WayOut{"Fault", "S", 0, -1, SIGSEGV, ""}),
    [](const ::testing::TestParamInfo<WayOut>& info) { return std::string(info.param.name); });

TEST(FinalScreenTest, StaysOnTheNormalScreenAsGlyphs) {
    testing::PtySession pty;
    testing::ChildProcess demo = start_demo(pty, {"--print-final"});
    ASSERT_TRUE(pty.wait_for("Terminal demo")) << pty.received();
    pty.type("x\x1b");
    const int status = wait_for_end(pty, demo);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.err().text();
    const std::string out = pty.drain();  // all of it: nothing was drained before
    const std::optional<std::string> given_back = after_giving_back(out);
    ASSERT_TRUE(given_back) << out;
    const std::string& after = *given_back;
    EXPECT_NE(after.find("Data: \u2190]0;PWNED\u2022\u2190[2J"), std::string::npos) << after;
    EXPECT_NE(after.find("character 120, scan code 45: x"), std::string::npos) << after;
    EXPECT_NE(after.find("\u255A\u2550\u2550"), std::string::npos) << after;  // the frame's foot
    EXPECT_EQ(after.find('\x1b'), std::string::npos) << "raw bytes, or modes changed again";
}

// Terminals without an alternate screen: what the program showed cannot be taken away by
// going back to the shell's screen, so it is cleared, and the cursor is left at the top left,
// shown, with the attributes reset.
struct PlainEnd {
    const char* term;
    const char* keys;
    int signal;
    int exit_status;
};

void PrintTo(const PlainEnd& e, std::ostream* os) {
    *os << e.term << " " << (e.signal ? "signal" : "keys");
}

class NoAlternateScreenTest : public ::testing::TestWithParam<PlainEnd> {};

TEST_P(NoAlternateScreenTest, LeavesTheScreenClearedWithTheCursorAtTheTopLeft) {
    const PlainEnd& end = GetParam();
    const auto caps = TerminalCaps::load(end.term);
    ASSERT_TRUE(caps) << caps.reason();
    ASSERT_FALSE(caps->alternate_screen());

    testing::PtySession pty;
    testing::ChildProcess demo = start_demo(pty, {}, end.term);
    ASSERT_TRUE(pty.wait_for("Terminal demo")) << pty.received();
    if (*end.keys) pty.type(end.keys);
    if (end.signal) demo.signal(end.signal);
    const int status = wait_for_end(pty, demo);
    const std::string errors = demo.err().text();
    ASSERT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_EQ(WEXITSTATUS(status), end.exit_status) << errors;
    const std::string out = pty.drain();

    const std::size_t drawn = out.rfind("Terminal demo");
    const std::size_t reset = out.rfind(caps->sgr0);
    const std::size_t cleared = out.rfind(caps->clear);
    ASSERT_NE(cleared, std::string::npos) << "the screen was not cleared";
    EXPECT_GT(cleared, drawn);
    ASSERT_NE(reset, std::string::npos);
    EXPECT_GT(reset, drawn);
    EXPECT_LT(reset, cleared) << "attributes reset before the clear, so that it clears plainly";
    // After the clear (which puts the cursor at the top left): the cursor shown, the keypad's
    // normal mode, nothing else.
    EXPECT_EQ(out.substr(cleared + caps->clear.size()), caps->cnorm + caps->rmkx);
}

INSTANTIATE_TEST_SUITE_P(Terminals, NoAlternateScreenTest,
                         ::testing::Values(PlainEnd{"linux", "\x1b", 0, 0},
                                           PlainEnd{"linux", "\x03", 0, 128 + SIGINT},
                                           PlainEnd{"linux", "", SIGTERM, 128 + SIGTERM},
                                           PlainEnd{"vt100", "\x1b", 0, 0},
                                           PlainEnd{"vt100", "", SIGTERM, 128 + SIGTERM},
                                           PlainEnd{"vt220", "\x03", 0, 128 + SIGINT}));

TEST(FinalScreenTest, WithoutAnAlternateScreenIsPrintedOnTheClearedScreen) {
    const auto caps = TerminalCaps::load("linux");
    ASSERT_TRUE(caps) << caps.reason();
    testing::PtySession pty;
    testing::ChildProcess demo = start_demo(pty, {"--print-final"}, "linux");
    ASSERT_TRUE(pty.wait_for("Terminal demo")) << pty.received();
    pty.type("x\x1b");
    const int status = wait_for_end(pty, demo);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << demo.err().text();
    const std::string out = pty.drain();
    const std::string given_back = caps->clear + caps->cnorm + caps->rmkx;
    const std::size_t at = out.rfind(given_back);
    ASSERT_NE(at, std::string::npos) << out;
    const std::string after = out.substr(at + given_back.size());
    EXPECT_NE(after.find("character 120, scan code 45: x"), std::string::npos) << after;
    EXPECT_EQ(after.find('\x1b'), std::string::npos) << "raw bytes, or modes changed again";
}

}  // namespace
}  // namespace host
