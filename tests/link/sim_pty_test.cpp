// The link on the real platform (steady clock, ppoll pump, termios) against mx8ksim running as
// a child process on a pseudo-terminal: a move watched to its end, a move aborted with the
// space bar, and the pop-ups of a silent, refusing and off-line controller, whose faults are
// typed on the simulator's standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ctlpanel/link/link.h"
#include "host/testing/tty_opener.h"
#include "support/sim_process.h"

namespace panel {
namespace {

// mx8ksim with pipes on its standard input and output.
class Simulator : public sim::testing::SimProcess {
  public:
    explicit Simulator(std::vector<std::string> args) : SimProcess(MX8KSIM_PATH, std::move(args)) {}
    // The lines of the "status" command.
    std::string status() {
        // command() gives the first line of the answer and seven more are read, eight in all. The
        // count must match what the simulator prints, as lines left unread would be taken for the
        // answer to the next command.
        std::string all = command("status");
        for (int i = 0; i < 7; ++i) all += "\n" + read_line();
        return all;
    }
};

// Presses Enter once for each error pop-up, when it shows "Press ENTER to Continue"; the key
// comes through a pipe so that the pump wakes for it like a key from a terminal.
class PopupOperator final : public host::Source {
  public:
    PopupOperator(host::EventPump& pump, host::CellScreen& screen, host::Keyboard& kb)
        : screen_(screen), kb_(kb) {
        // Non-blocking, so that the loop in on_ready stops when the pipe is empty and does not
        // hang the pump.
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
        // The pump calls look() before each wait, which is when a pop-up that is waiting for a key
        // is already on the screen.
        pump.set_before_wait([this] { look(); });
        // Registered only now that the pipe is open, since the pump polls the descriptor poll_fd
        // gives it.
        reg_.emplace(pump, *this);
    }
    ~PopupOperator() override {
        // Taken off the pump before the pipe is closed, so that a closed descriptor is never
        // polled.
        reg_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int poll_fd() const override { return fds_[0]; }
    void on_ready(short) override {
        char c;
        while (::read(fds_[0], &c, 1) == 1) kb_.push(host::keys::enter);
    }

    std::vector<std::string> popups;  // the message line of each

  private:
    // Acts on the change from hidden to shown. A pop-up seen at three waits in a row gets one
    // Enter and one entry in popups; pressed_ falls back once the text is gone, which readies it
    // for the next pop-up.
    void look() {
        const bool shown = screen_.text(17, 46, 23) == "Press ENTER to Continue";
        if (shown && !pressed_) {
            // Copied before the key is sent, because the pop-up is wiped once the Enter is taken.
            // All 26 columns are kept, trailing spaces included.
            popups.push_back(screen_.text(16, 46, 26));
            if (::write(fds_[1], "\n", 1) != 1) ADD_FAILURE() << "operator pipe";
        }
        pressed_ = shown;
    }

    host::CellScreen& screen_;
    host::Keyboard& kb_;
    int fds_[2] = {-1, -1};
    bool pressed_ = false;
    // Optional because it can be made only after the pipe, in the body of the constructor.
    std::optional<host::SourceRegistration> reg_;
};

// A key pressed at a given moment.
class KeyAt final : public host::Source {
  public:
    // Does not register itself, unlike PopupOperator: the test has to make a SourceRegistration
    // for it, or the key never comes.
    KeyAt(host::Keyboard& kb, std::int64_t at_us, host::Key key) : kb_(kb), at_(at_us), key_(key) {}
    std::optional<std::int64_t> due_us() const override {
        return done_ ? std::nullopt : std::optional(at_);
    }
    void on_due(std::int64_t) override {
        done_ = true;
        kb_.push(key_);
    }

  private:
    host::Keyboard& kb_;
    std::int64_t at_;
    host::Key key_;
    bool done_ = false;
};

class SimPtyTest : public ::testing::Test {
  protected:
    // Starts the simulator, then the link on the terminal it offers. Tests call it first, since
    // sim_ and link_ are empty until then; the rate sets how fast the simulated dish turns.
    void start(const std::string& rate) {
        sim_.emplace(std::vector<std::string>{"--baud", "9600", "--rate", rate});
        ASSERT_TRUE(sim_->running());
        // The first line the simulator prints is the name of its terminal. It has to be read
        // before any command is typed, or it would be taken for that command's answer.
        const std::string device = sim_->read_line();
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
        ::setenv("MX8K_COM1", device.c_str(), 1);
        ::setenv("MX8K_TRACE", trace_path_.c_str(), 1);
        // Built while MX8K_TRACE is set; the variable is removed right after, so the link has to
        // take the path up in its constructor. MX8K_COM1 stays set until the fixture ends, because
        // the port is opened only further down.
        link_.emplace(platform, screen, settings, st);
        ::unsetenv("MX8K_TRACE");
        screen.open_window(1, 1, 18, 76, 0x70, frame::single, 0, 1);
        settings.address_byte = "1";
        settings.jog_duration = "0500";
        // The same rate as the --baud given to the simulator above.
        link_->open_port("1", "9600");
    }
    ~SimPtyTest() override {
        // The link goes before the trace file it writes is removed.
        link_.reset();
        ::unsetenv("MX8K_COM1");
        std::filesystem::remove(trace_path_);
    }
    std::string trace() const {
        std::ifstream in(trace_path_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string text(int row, int col, int len) const { return cells.text(row, col, len); }

    host::SteadyClock clock;
    host::PollPump pump{clock};
    host::CellScreen cells;
    host::Keyboard keyboard{pump};
    host::CountingSpeaker speaker;
    host::Console console{cells, keyboard, speaker};
    host::TtySerialOpener opener;
    host::Platform platform{clock, pump, cells, keyboard, console, speaker, opener};
    Screen screen{platform};
    PanelSettings settings;
    ControllerStatus st;
    PopupOperator op{pump, cells, keyboard};
    std::filesystem::path trace_path_ =
        std::filesystem::temp_directory_path() /
        ("mx8k_pty_trace_" + std::to_string(::getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Neither can be built with the fixture: the rate differs from test to test, and the link
    // needs the device name that the running simulator prints.
    std::optional<Simulator> sim_;
    std::optional<Link> link_;
};

TEST_F(SimPtyTest, AMoveIsWatchedToItsEnd) {
    // This clock is the real one, so a fast dish keeps the test short.
    start("20000");
    link_->poll_status();
    EXPECT_EQ(text(9, 19, 10), "TELSTAR 11");

    screen.print_at(4, 3, "            MOVE TO: HOTBIRD   ");
    link_->send_command(settings.address_byte,
                        protocol::auto_move(protocol::AutoPolarization::h, "HOTBIRD"));
    ASSERT_TRUE(st.controller_online);
    link_->watch_auto_move();

    EXPECT_EQ(text(9, 19, 10), "HOTBIRD   ");
    EXPECT_EQ(text(9, 30, 12), "ON SATELLITE");
    EXPECT_EQ(text(10, 19, 5), "31648");
    EXPECT_EQ(text(11, 19, 5), "16215");
    EXPECT_EQ(text(5, 4, 29), std::string(29, ' '));
    EXPECT_EQ(text(6, 4, 29), std::string(29, ' '));
    EXPECT_TRUE(op.popups.empty());
    // Asks the simulator itself where the dish stands, so the result does not rest only on what
    // the link put on the screen.
    const std::string status = sim_->status();
    EXPECT_NE(status.find("azimuth   31648, status 32"), std::string::npos) << status;
}

TEST_F(SimPtyTest, TheSpaceBarAbortsAMove) {
    // Much slower than in the test above, so that the dish is still on its way when the key comes
    // 0.7 s later.
    start("3000");
    link_->send_command(settings.address_byte,
                        protocol::auto_move(protocol::AutoPolarization::h, "ASTRA 2"));
    ASSERT_TRUE(st.controller_online);
    KeyAt space(keyboard, clock.now_us() + 700'000, host::keys::space);
    // Declared after the key source and so destroyed before it, which keeps the pump from holding
    // a source that is gone.
    host::SourceRegistration reg(pump, space);
    link_->watch_auto_move();

    EXPECT_EQ(text(9, 30, 12), "ABORTED     ");
    EXPECT_EQ(speaker.beeps, 1);
    // The stop frame for address 1 with its length in front, the same eleven bytes as in the
    // fake-clock test. It is looked for anywhere in the trace.
    EXPECT_NE(trace().find(" TX (11) 02 31 33 58 53 31 30 30 30 03 09"), std::string::npos)
        << trace();
    const std::string status = sim_->status();
    EXPECT_EQ(status.find("Auto move"), std::string::npos) << status;
    EXPECT_EQ(status.find("->"), std::string::npos) << status;  // neither axis moving
    EXPECT_EQ(status.find("azimuth   27812"), std::string::npos) << status;
}

// Each of these lasts the 3 s time-out: a short reply is a failure only once it is over.
struct FailureCase {
    const char* command;
    const char* reply;
    // Padded to the 26 columns that PopupOperator copies: "ERROR:MX8K Comm Failure" has 23
    // characters and gets three spaces.
    const char* popup;
};

class SimPtyFailureTest : public SimPtyTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SimPtyFailureTest, TheControllersFailureBringsUpItsPopup) {
    const FailureCase& c = GetParam();
    start("500");
    // Waiting for the simulator's answer makes sure the fault is in force before the link sends
    // its query.
    ASSERT_EQ(sim_->command(c.command), c.reply);
    link_->poll_status();
    EXPECT_FALSE(st.controller_online);
    ASSERT_EQ(op.popups.size(), 1u);
    EXPECT_EQ(op.popups[0], c.popup);
    // The Enter must also have taken the pop-up off the screen.
    EXPECT_EQ(text(16, 46, 26), std::string(26, ' '));
    // Only the off-line controller gets a word on the status line; for the other two failures the
    // field is left blank.
    EXPECT_EQ(text(16, 19, 7), std::string(c.command) == "offline" ? "OFFLINE" : "       ");

    ASSERT_EQ(sim_->command("normal"), "back to normal");
    link_->poll_status();
    EXPECT_TRUE(st.controller_online);
    // Still the one from before: a poll that succeeds brings up nothing.
    EXPECT_EQ(op.popups.size(), 1u);
}

// The command word becomes part of each test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Modes, SimPtyFailureTest,
    ::testing::Values(
        FailureCase{"silent", "silent: no command is answered", "ERROR:MX8K Comm Failure   "},
        FailureCase{"nak", "NAK: every command is refused", "ERROR:NAK Received        "},
        FailureCase{"offline", "off line: every command gets the short reply with \"F\"",
                    "ERROR:MX8K OFFLINE        "}),
    [](const auto& info) { return std::string(info.param.command); });

}  // namespace
}  // namespace panel
