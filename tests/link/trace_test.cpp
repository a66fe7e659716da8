// The link's trace: frames, replies and numbered errors appended to the file MX8K_TRACE
// names, bytes in hex only; nothing at all without the variable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "link_fixture.h"

namespace panel {
namespace {

using testing::Bytes;
using testing::LinkTest;
using testing::Status;
using testing::status_reply;

// The fixture's own link is built before a test sets MX8K_TRACE, so each test builds another one
// after choosing the value.
class TraceTest : public LinkTest {
  protected:
    TraceTest()
        : path_(std::filesystem::temp_directory_path() /
                ("mx8k_trace_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log")) {
        // The trace is appended to, so a file left from an earlier run would upset the line
        // counts.
        std::filesystem::remove(path_);
        link.close_port();  // one port at a time on the scripted line
    }
    // The environment belongs to the whole process; a value left set would turn on tracing in the
    // tests that follow.
    ~TraceTest() override {
        ::unsetenv("MX8K_TRACE");
        std::filesystem::remove(path_);
    }

    std::string contents() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(contents());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The fake clock moves only as the test makes it, so the time at the head of a line can be
    // predicted exactly.
    std::string ms() const { return std::to_string(p.clock.now_ms()); }

    std::filesystem::path path_;
};

TEST_F(TraceTest, FramesRepliesAndErrorsAreAppendedInHex) {
    { std::ofstream(path_) << "an earlier run\n"; }
    ::setenv("MX8K_TRACE", path_.c_str(), 1);
    // Built after the variable is set, because the link decides at construction whether it traces.
    Link traced{p.platform, scr, st};
    ASSERT_TRUE(traced.trace().enabled());
    const std::string opened_at = ms();
    traced.open_port("1", "9600");

    // A reply with control characters and an escape in its name.
    Bytes reply = status_reply(Status{.name = "\x1B[2J\x07"
                                              "BAD\x01 "});
    // The name's ten characters begin with the terminal sequence that clears the screen. Written
    // raw, it would act on the terminal of whoever prints the file, so it may appear only as hex.
    peer.answer(reply, 0, 1000);
    traced.send_command("1", "1", "");
    // The line for a reply carries the time at which the command finished, not the time at which
    // the frame was sent.
    const std::string sent_at_end = ms();

    // NAK and the address: a refusal of two bytes, which brings up a pop-up and therefore needs
    // the Enter below.
    peer.answer({0x15, 0x31});
    op.enter();
    traced.send_command("1", "1", "");

    port().hang_up();
    EXPECT_THROW(traced.send_command("1", "1", ""), PanelError);
    const std::string failed_at = ms();

    const auto l = lines();
    // The earlier line, START, OPEN, two pairs of TX and RX, and the error. The third command adds
    // no TX line, since the line had hung up before its frame was written.
    ASSERT_EQ(l.size(), 8u) << contents();
    EXPECT_EQ(l[0], "an earlier run");
    EXPECT_NE(l[1].find(" START "), std::string::npos);
    EXPECT_EQ(l[2], opened_at + " OPEN port 1 at 9600");
    EXPECT_NE(l[3].find(" TX (5) 02 31 31 03 01"), std::string::npos);
    EXPECT_EQ(l[4], sent_at_end + " RX (38) " + hex_bytes(reply));
    EXPECT_NE(l[5].find(" TX (5) 02 31 31 03 01"), std::string::npos);
    EXPECT_NE(l[6].find(" RX (2) 15 31"), std::string::npos);
    // Only the beginning is compared, so that more detail may follow the message.
    EXPECT_EQ(l[7].rfind(failed_at + " ERROR 57 memory hung up", 0), 0u) << l[7];

    for (char c : contents())
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
}

TEST_F(TraceTest, OpeningErrorsCarryTheSystemsReason) {
    ::setenv("MX8K_TRACE", path_.c_str(), 1);
    Link traced{p.platform, scr, st};
    // The error number given here, EACCES, is what becomes "Permission denied" in the trace.
    p.serial.fail_with(host::SerialError{host::SerialFault::permission, EACCES, "/dev/test-port1"});
    EXPECT_THROW(traced.open_port("1", "9600"), PanelError);
    EXPECT_THROW(traced.open_port("5", "9600"), PanelError);
    const auto l = lines();
    // START and the two errors: a port that failed to open leaves no OPEN line.
    ASSERT_EQ(l.size(), 3u) << contents();
    EXPECT_NE(l[1].find(" ERROR 70 cannot open /dev/test-port1: Permission denied"),
              std::string::npos)
        << l[1];
    EXPECT_NE(l[2].find(" ERROR 64 no serial port \"5\""), std::string::npos) << l[2];
}

TEST_F(TraceTest, NothingIsTracedWithoutTheVariable) {
    ::unsetenv("MX8K_TRACE");
    Link quiet{p.platform, scr, st};
    EXPECT_FALSE(quiet.trace().enabled());
    ::setenv("MX8K_TRACE", "", 1);
    Link empty{p.platform, scr, st};
    EXPECT_FALSE(empty.trace().enabled());
    quiet.open_port("1", "9600");
    peer.answer(status_reply(Status{}));
    quiet.send_command("1", "1", "");
    // The port was opened and a command answered, both of which would have left lines. The fixture
    // removed the file beforehand, so its presence would mean that a link had created it.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(TraceTest, AFileThatCannotBeOpenedLeavesTheLinkWorking) {
    ::setenv("MX8K_TRACE", "/nonexistent-dir/trace.log", 1);
    // The directory does not exist, so the file cannot be created. The constructor must not throw
    // for that: tracing is simply off, and the command below still gets its reply.
    Link traced{p.platform, scr, st};
    EXPECT_FALSE(traced.trace().enabled());
    traced.open_port("1", "9600");
    peer.answer(status_reply(Status{}));
    traced.send_command("1", "1", "");
    EXPECT_TRUE(st.controller_online);
}

}  // namespace
}  // namespace panel
