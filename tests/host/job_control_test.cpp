// Job control, on the demo program: Ctrl-Z gives the terminal back just as the end of the
// program does and stops it as a shell job; `fg` takes the terminal again and draws the whole
// screen as it is now.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/term/terminal_caps.h"
#include "tests/host/demo_run.h"

namespace host {
namespace {

using testing::after_giving_back;
using testing::enter_alternate;
using testing::modes_of;
using testing::same_modes;

constexpr std::string_view frame_foot_right = "\u255D";  // the last cell the demo draws

bool program_modes(const termios& t) {
    return !(t.c_lflag & (ICANON | ECHO)) && (t.c_lflag & ISIG) && t.c_cc[VSUSP] == 0x1A;
}

// The demo as the foreground job of a stand-in shell, its screen up and one key answered, so
// that the screen is no longer the one it started with.
class JobControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto loaded = TerminalCaps::load("xterm-256color");
        ASSERT_TRUE(loaded) << loaded.reason();
        caps = *loaded;
        const std::string started = next_report();
        ASSERT_EQ(started.rfind("started ", 0), 0u) << started;
        job = std::stoi(started.substr(8));
        ASSERT_TRUE(pty.wait_for("Terminal demo")) << pty.received();
        pty.type("x");
        ASSERT_TRUE(pty.wait_for("scan code 45: x")) << pty.received();
        pty.drain();
    }

    // The shell's next line about the job: "stopped 20", "exited 0".
    std::string next_report() {
        for (;;) {
            const auto line = shell.err().take_line(10'000);
            if (!line) return "(no report; stderr: " + shell.err().text() + ")";
            if (line->rfind("job: ", 0) == 0) return line->substr(5);
        }
    }

    // Ctrl-Z, and the job has stopped with the terminal given back.
    void suspend() {
        pty.type("\x1a");
        ASSERT_EQ(next_report(), "stopped " + std::to_string(SIGTSTP));
        ASSERT_TRUE(same_modes(modes_of(pty.slave()), before));
    }

    // B sounds the bell.
    bool answers_keys() {
        const std::size_t from = pty.received().size();
        pty.type("B");
        return pty.wait_for("\a", 10'000, from);
    }

    // What reached the terminal from `from` on, once the whole screen has been drawn again.
    std::string redrawn_since(std::size_t from) {
        EXPECT_TRUE(pty.wait_for(frame_foot_right, 10'000, from)) << pty.received().substr(from);
        return pty.received().substr(from);
    }

    testing::PtySession pty;
    const termios before = modes_of(pty.slave());
    testing::ChildProcess shell = testing::start_demo(pty, {}, "xterm-256color", JOB_SHELL_PATH);
    std::optional<TerminalCaps> caps;
    pid_t job = -1;
};

TEST_F(JobControlTest, CtrlZGivesTheTerminalBackAndFgDrawsTheWholeScreenAgain) {
    suspend();
    const std::string stop = pty.drain();
    EXPECT_EQ(after_giving_back(stop), "") << "not given back as at the end: " << stop;
    EXPECT_NE(stop.find(caps->sgr0), std::string::npos) << stop;
    EXPECT_NE(stop.find(caps->cnorm), std::string::npos) << stop;

    // The user changes a setting while the panel is stopped: that is what is given back later.
    termios changed = before;
    changed.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &changed), 0);
    [[maybe_unused]] ssize_t n = ::write(pty.slave(), "$ ", 2);  // the shell's prompt
    pty.drain();

    const std::size_t mark = pty.received().size();
    shell.signal(SIGUSR1);  // fg
    const std::string again = redrawn_since(mark);
    EXPECT_EQ(again.rfind(enter_alternate, 0), 0u) << again;
    const std::size_t cleared = again.find(caps->clear);
    ASSERT_NE(cleared, std::string::npos) << again;
    for (const char* text : {"Terminal demo", "Bell: B", "Blinking", "scan code 45: x"})
        EXPECT_GT(again.find(text), cleared) << text << " not drawn again: " << again;
    EXPECT_TRUE(program_modes(modes_of(pty.slave())));

    EXPECT_TRUE(answers_keys());
    pty.type("\x1b");
    EXPECT_EQ(next_report(), "exited 0");
    EXPECT_TRUE(same_modes(modes_of(pty.slave()), changed));
    EXPECT_EQ(after_giving_back(pty.drain()), "");
}

TEST_F(JobControlTest, CanBeStoppedAgainAndAgain) {
    for (int round = 0; round < 3; ++round) {
        suspend();
        if (HasFatalFailure()) return;
        const std::size_t mark = pty.received().size();
        shell.signal(SIGUSR1);
        EXPECT_NE(redrawn_since(mark).find("scan code 45: x"), std::string::npos);
        EXPECT_TRUE(program_modes(modes_of(pty.slave())));
    }
    pty.type("\x1b");
    EXPECT_EQ(next_report(), "exited 0");
    EXPECT_TRUE(same_modes(modes_of(pty.slave()), before));
}

// A shell's `kill %1` on a stopped job: SIGTERM, and SIGCONT to deliver it. The program ends
// as a SIGTERM ends it, without taking the terminal for a moment first.
TEST_F(JobControlTest, ATerminationWhileStoppedEndsItWithTheTerminalLeftAsItIs) {
    suspend();
    pty.drain();
    ::kill(job, SIGTERM);
    shell.signal(SIGUSR2);
    EXPECT_EQ(next_report(), "exited " + std::to_string(128 + SIGTERM));
    EXPECT_EQ(pty.drain(), "");
    EXPECT_TRUE(same_modes(modes_of(pty.slave()), before));
}

// `bg`: a full-screen program cannot go on in the background; it waits, stopped by its first
// change of the terminal's modes, and is drawn again once it is in the foreground.
TEST_F(JobControlTest, ContinuedInTheBackgroundItWaitsForTheForeground) {
    suspend();
    pty.drain();
    shell.signal(SIGUSR2);
    EXPECT_EQ(next_report(), "stopped " + std::to_string(SIGTTOU));
    EXPECT_EQ(pty.drain(), "") << "drawn from the background";
    EXPECT_TRUE(same_modes(modes_of(pty.slave()), before));

    const std::size_t mark = pty.received().size();
    shell.signal(SIGUSR1);
    EXPECT_NE(redrawn_since(mark).find("scan code 45: x"), std::string::npos);
    EXPECT_TRUE(answers_keys());
    pty.type("\x1b");
    EXPECT_EQ(next_report(), "exited 0");
    EXPECT_TRUE(same_modes(modes_of(pty.slave()), before));
}

// Without a shell's job control (a process group no shell could continue), a stop would never
// end: the system drops it, and the program goes on, its screen drawn again.
TEST(NoJobControlTest, CtrlZLeavesTheProgramRunning) {
    testing::PtySession pty;
    const termios before = modes_of(pty.slave());
    testing::ChildProcess demo = testing::start_demo(pty, {});
    ASSERT_TRUE(pty.wait_for("Terminal demo")) << pty.received();
    pty.type("x");
    ASSERT_TRUE(pty.wait_for("scan code 45: x")) << pty.received();
    const std::size_t mark = pty.received().size();
    pty.type("\x1a");
    ASSERT_TRUE(pty.wait_for(frame_foot_right, 10'000, mark)) << pty.received().substr(mark);
    const std::string out = pty.received().substr(mark);
    EXPECT_LT(out.find(testing::leave_alternate), out.find(enter_alternate)) << out;
    EXPECT_GT(out.find("scan code 45: x"), out.find(enter_alternate)) << out;
    const std::size_t bell_from = pty.received().size();
    pty.type("B");
    EXPECT_TRUE(pty.wait_for("\a", 10'000, bell_from));
    pty.type("\x1b");
    const int status = testing::wait_for_end(pty, demo);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(same_modes(modes_of(pty.slave()), before));
}

}  // namespace
}  // namespace host
