// The session's trace: frames, replies, numbered errors and what the port tells appended to the
// file MX8K_TRACE names, bytes in hex only; nothing at all without the variable.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "session_fixture.h"

namespace session {
namespace {

using testing::Bytes;

// Runs a session against a scripted peer on the fake clock and compares the lines it leaves in a
// temporary file. A test sets or clears MX8K_TRACE before it builds its Session, because tracing
// is already on or off when the constructor returns. Expected times are taken from the same fake
// clock just before or after the step that writes the line. The destructor clears the variable, so
// that the next test starts without it.
class TraceTest : public ::testing::Test {
  protected:
    TraceTest()
        : path_(std::filesystem::temp_directory_path() /
                ("mx8k_trace_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log")) {
        // A file left by a killed run with the same process number would be appended to and upset
        // the line counts.
        std::filesystem::remove(path_);
        opener.connect(&peer);
    }
    ~TraceTest() override {
        ::unsetenv("MX8K_TRACE");
        std::filesystem::remove(path_);
    }

    // The tests read the file while the session that writes it is still alive, so they pass only
    // if its lines have already reached the file.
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
    std::string ms() const { return std::to_string(clock.now_ms()); }
    host::testing::MemorySerialPort& port() { return *opener.last(); }

    std::filesystem::path path_;
    // The pump and the opener are built from the clock, so it has to be declared before them.
    host::FakeClock clock;
    host::FakePump pump{clock};
    host::testing::FakeSerialOpener opener{clock};
    host::testing::ScriptedPeer peer;
};

TEST_F(TraceTest, FramesRepliesAndErrorsAreAppendedInHex) {
    { std::ofstream(path_) << "an earlier run\n"; }
    ::setenv("MX8K_TRACE", path_.c_str(), 1);
    Session traced{clock, pump, opener};
    ASSERT_TRUE(traced.trace().enabled());
    const std::string opened_at = ms();
    ASSERT_FALSE(traced.open("1", "9600"));

    // A reply with control characters and an escape in its name.
    Bytes reply = protocol::encode(protocol::StatusReply{.name = "\x1B[2J\x07"
                                                                 "BAD\x01 "});
    peer.answer(reply, 0, 1000);
    EXPECT_TRUE(traced.exchange('1', '1', ""));
    // The RX line carries the moment the exchange ended, not the one at which the frame went out.
    const std::string sent_at_end = ms();

    peer.answer({0x15, 0x31});
    EXPECT_EQ(traced.exchange('1', '1', "").outcome, Outcome::refused);

    // The port is gone before the third frame, so this exchange is expected to leave an ERROR line
    // and no TX.
    port().hang_up();
    EXPECT_EQ(traced.exchange('1', '1', "").failure.number, error_number::device_io);
    const std::string failed_at = ms();

    const auto l = lines();
    // One old line, START, OPEN, two pairs of TX and RX, and ERROR; no version line, since the
    // file had something in it.
    ASSERT_EQ(l.size(), 8u) << contents();
    EXPECT_EQ(l[0], "an earlier run");
    EXPECT_NE(l[1].find(" START "), std::string::npos);
    EXPECT_EQ(l[2], opened_at + " OPEN port 1 at 9600");
    EXPECT_NE(l[3].find(" TX (5) 02 31 31 03 01"), std::string::npos);
    EXPECT_EQ(l[4], sent_at_end + " RX (38) " + hex_bytes(reply));
    EXPECT_NE(l[5].find(" TX (5) 02 31 31 03 01"), std::string::npos);
    EXPECT_NE(l[6].find(" RX (2) 15 31"), std::string::npos);
    // rfind from position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(l[7].rfind(failed_at + " ERROR 57 memory hung up", 0), 0u) << l[7];

    for (char c : contents())
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << static_cast<int>(c);
}

TEST_F(TraceTest, OpeningErrorsCarryTheSystemsReason) {
    ::setenv("MX8K_TRACE", path_.c_str(), 1);
    Session traced{clock, pump, opener};
    opener.fail_with(host::SerialError{host::SerialFault::permission, EACCES, "/dev/test-port1"});
    // open returns the error, so true means it failed; neither attempt adds an OPEN line.
    EXPECT_TRUE(traced.open("1", "9600"));
    EXPECT_TRUE(traced.open("5", "9600"));
    const auto l = lines();
    ASSERT_EQ(l.size(), 4u) << contents();
    // A new file starts with the version of its format; one appended to does not get it again.
    EXPECT_EQ(l[0], "MX8K-TRACE 1");
    EXPECT_NE(l[2].find(" ERROR 70 cannot open /dev/test-port1: Permission denied"),
              std::string::npos)
        << l[2];
    EXPECT_NE(l[3].find(" ERROR 64 no serial port \"5\""), std::string::npos) << l[3];
}

TEST_F(TraceTest, NothingIsTracedWithoutTheVariable) {
    ::unsetenv("MX8K_TRACE");
    Session quiet{clock, pump, opener};
    EXPECT_FALSE(quiet.trace().enabled());
    ::setenv("MX8K_TRACE", "", 1);
    // An empty value counts as no variable.
    Session empty{clock, pump, opener};
    EXPECT_FALSE(empty.trace().enabled());
    ASSERT_FALSE(quiet.open("1", "9600"));
    peer.answer(protocol::encode(protocol::StatusReply{}));
    quiet.exchange('1', '1', "");
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(TraceTest, AFileThatCannotBeOpenedLeavesTheSessionWorking) {
    ::setenv("MX8K_TRACE", "/nonexistent-dir/trace.log", 1);
    Session traced{clock, pump, opener};
    EXPECT_FALSE(traced.trace().enabled());
    ASSERT_FALSE(traced.open("1", "9600"));
    peer.answer(protocol::encode(protocol::StatusReply{}));
    EXPECT_TRUE(traced.exchange('1', '1', ""));
}

// A network port's connections and negotiation reach the trace through the port's note sink,
// as printable text.
TEST_F(TraceTest, WhatThePortTellsOfItselfIsTraced) {
    ::setenv("MX8K_TRACE", path_.c_str(), 1);
    Session traced{clock, pump, opener};
    ASSERT_FALSE(traced.open("1", "9600"));
    // The escape and the bell turn into a question mark each, while [2J is printable and stays.
    port().tell("CONNECT", "dish:4001 \x1B[2J\x07");
    const std::string told_at = ms();
    traced.close();
    const auto l = lines();
    ASSERT_EQ(l.size(), 5u) << contents();
    EXPECT_EQ(l[3], told_at + " CONNECT dish:4001 ?[2J?");
    EXPECT_NE(l[4].find(" CLOSE"), std::string::npos);
}

}  // namespace
}  // namespace session
