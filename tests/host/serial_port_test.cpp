// The termios serial device, tried on pseudo-terminals.
#include "host/serial/serial_port.h"
#include "host/serial/port_name.h"
#include "host/serial/tty_serial_port.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/serial/pty.h"
#include "host/term/platform.h"
#include "host/testing/scoped_env.h"

namespace host {
namespace {

// Runs the serial port on the slave side of a pseudo-terminal while the test plays the device at
// the other end through the master. Each test opens the port and, where input matters, registers
// it with the pump; bytes the peer writes reach the port's buffer while the pump runs, so the
// tests wait on bytes_waiting() before they look. The tests after the fixture's own need no
// talking peer: they check why an open fails, how an error reads, and which device the environment
// selects.
class TtyPortTest : public ::testing::Test {
  protected:
    // The pair is opened here and not in a constructor because a failed ASSERT in SetUp keeps the
    // test body from running.
    void SetUp() override {
        auto p = PseudoTerminal::open();
        ASSERT_TRUE(p) << p.reason();
        pty.emplace(std::move(*p));
    }
    std::unique_ptr<TtySerialPort> open_port(SerialError& e, std::size_t cap = 2000) {
        return TtySerialPort::open(pty->slave_path(), 9600, cap, e);
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void peer_writes(const std::string& s) {
        ASSERT_EQ(::write(pty->master_fd(), s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
    // Optional so that a test can drop the master in mid-run and so hang up on the port.
    std::optional<PseudoTerminal> pty;
    SteadyClock clock;
    PollPump pump{clock};
};

TEST_F(TtyPortTest, BytesGoOutUnalteredAndComeInMaskedToSevenBits) {
    SerialError e;
    auto port = open_port(e);
    ASSERT_TRUE(port) << e.describe();
    SourceRegistration reg(pump, *port);
    const std::uint8_t frame[] = {0x02, 0x31, 0x31, 0x03, 0x01};
    // write() gives back an error, so false means the bytes were accepted.
    ASSERT_FALSE(port->write(frame));
    std::uint8_t got[5] = {};
    ASSERT_EQ(::read(pty->master_fd(), got, 5), 5);  // the master is non-blocking: data is there
    EXPECT_EQ(0, std::memcmp(got, frame, 5));

    // The top bit is dropped: 0xC1 & 0x7F is 0x41, while 0x42 has no top bit and stays as it is.
    peer_writes("\xC1\x42");
    ASSERT_TRUE(
        pump.wait_until([&] { return port->bytes_waiting() == 2; }, clock.now_us() + 2 * us_per_s));
    EXPECT_EQ(port->read_byte(), 0x41);
    EXPECT_EQ(port->read_byte(), 0x42);
}

// An awaited reply wakes the program when a short answer can be whole and when the reply can,
// not once a byte; what came short of that is taken in when the wait is given up.
TEST_F(TtyPortTest, AnAwaitedReplyWakesTheProgramAtItsThresholdsOnly) {
    SerialError e;
    auto port = open_port(e);
    ASSERT_TRUE(port) << e.describe();
    SourceRegistration reg(pump, *port);
    // Keeps the pump running for 100 ms, so that a wake which must not happen has had its chance
    // before the count is checked.
    auto settle = [&] { pump.sleep_until(clock.now_us() + 100 * us_per_ms); };
    // The first threshold is 5 bytes and the second 38. bytes_waiting() counts what the port has
    // taken in, so bytes sent short of a threshold do not show yet.
    port->expect(5, 38);
    peer_writes("abcd");
    settle();
    EXPECT_EQ(port->bytes_waiting(), 0U) << "woken before a short answer could be whole";
    peer_writes("e");
    EXPECT_TRUE(
        pump.wait_until([&] { return port->bytes_waiting() == 5; }, clock.now_us() + 2 * us_per_s));
    // Makes 25 bytes sent in all, past the first threshold but short of 38, so the count stays at
    // 5.
    peer_writes(std::string(20, 'f'));
    settle();
    EXPECT_EQ(port->bytes_waiting(), 5U) << "woken before the reply could be whole";
    // 5 + 20 + 13 = 38 reaches the second threshold exactly.
    peer_writes(std::string(13, 'g'));
    EXPECT_TRUE(pump.wait_until([&] { return port->bytes_waiting() == 38; },
                                clock.now_us() + 2 * us_per_s));

    // Empties the buffer, so the counts below start again from zero.
    port->discard_input();
    port->expect(5, 38);
    peer_writes("xyz");
    settle();
    EXPECT_EQ(port->bytes_waiting(), 0U);
    // The pump does not run between this call and the next check, so the call itself must fetch
    // the three bytes.
    port->expect_nothing();
    EXPECT_EQ(port->bytes_waiting(), 3U);
    // Once nothing is awaited, every byte wakes the program again.
    peer_writes("w");
    EXPECT_TRUE(
        pump.wait_until([&] { return port->bytes_waiting() == 4; }, clock.now_us() + 2 * us_per_s));
}

TEST_F(TtyPortTest, ReadingEverythingWaitingIsNoHangUpAndLaterBytesStillCome) {
    SerialError e;
    auto port = open_port(e);
    ASSERT_TRUE(port) << e.describe();
    SourceRegistration reg(pump, *port);
    for (const char* chunk : {"ab", "cd"}) {
        peer_writes(chunk);
        pump.wait_until([&] { return port->bytes_waiting() == 2; }, clock.now_us() + 2 * us_per_s);
        ASSERT_EQ(port->bytes_waiting(), 2u) << chunk;
        // Leaves nothing to read, the state that must not pass for a hang-up; it also lets the
        // second round count to 2 again.
        port->discard_input();
        EXPECT_FALSE(port->has_error()) << port->take_error().describe();
    }
}

TEST_F(TtyPortTest, ASecondOpenOfThePortIsRefusedAsBusy) {
    SerialError e;
    auto first = open_port(e);
    ASSERT_TRUE(first);
    auto second = open_port(e);
    EXPECT_FALSE(second);
    EXPECT_EQ(e.fault, SerialFault::busy);
    // Letting go of the first port must free the device for the open below.
    first.reset();
    EXPECT_TRUE(open_port(e)) << e.describe();
}

TEST_F(TtyPortTest, FullReceiveBufferIsReported) {
    SerialError e;
    // Room for 4 bytes against the 6 sent: four are kept and the overflow is flagged.
    auto port = open_port(e, 4);
    ASSERT_TRUE(port);
    SourceRegistration reg(pump, *port);
    peer_writes("abcdef");
    // The condition is never true, so this simply runs the pump for the full 100 ms.
    pump.wait_until([&] { return false; }, clock.now_us() + 100 * us_per_ms);
    EXPECT_EQ(port->bytes_waiting(), 4u);
    EXPECT_TRUE(port->take_line_status().buffer_overflow);
    // Taking the status clears it, so the same overflow is not told twice.
    EXPECT_FALSE(port->take_line_status().buffer_overflow);
}

TEST_F(TtyPortTest, HangUpIsReportedOnceAndTheDescriptorIsNoLongerWatched) {
    SerialError e;
    auto port = open_port(e);
    ASSERT_TRUE(port);
    SourceRegistration reg(pump, *port);
    pty.reset();  // the peer goes away
    pump.wait_until([&] { return port->has_error(); }, clock.now_us() + 2 * us_per_s);
    EXPECT_EQ(port->take_error().fault, SerialFault::hang_up);
    // poll() ignores a negative descriptor, so a port that is still registered does not keep
    // waking the pump after the hang-up.
    EXPECT_EQ(port->poll_fd(), -1);
    const std::uint8_t b = 1;
    EXPECT_TRUE(port->write(std::span(&b, 1)));
}

TEST(SerialOpen, ReasonsForFailure) {
    SerialError e;
    EXPECT_FALSE(TtySerialPort::open("/nonexistent/tty", 9600, 16, e));
    EXPECT_EQ(e.fault, SerialFault::no_device);
    EXPECT_NE(e.describe().find("No such file"), std::string::npos);

    // This device exists and opens, but it is no terminal.
    EXPECT_FALSE(TtySerialPort::open("/dev/null", 9600, 16, e));
    EXPECT_EQ(e.fault, SerialFault::not_a_tty);

    auto pty = PseudoTerminal::open();
    ASSERT_TRUE(pty);
    // The terminal is a real one, so only the speed, which is not a standard termios rate, can be
    // at fault.
    EXPECT_FALSE(TtySerialPort::open(pty->slave_path(), 12345, 16, e));
    EXPECT_EQ(e.fault, SerialFault::bad_setting);
}

TEST(SerialOpen, PermissionDeniedHintsAtTheDialoutGroup) {
    // The error is built by hand, so the test needs no device that the user may not open.
    const SerialError e{SerialFault::permission, EACCES, "/dev/usb-serial"};
    EXPECT_NE(e.describe().find("dialout"), std::string::npos);
    EXPECT_NE(e.describe().find("Permission denied"), std::string::npos);
}

// Only names are looked at here: no device is opened. The openers take their device from this
// and give its refusal back unopened.
TEST(SerialDevice, EnvironmentNamesTheDeviceAndAnEmptyNameIsNeverTheHardwarePort) {
    using V = std::optional<std::string>;
    struct Case {
        int port;
        V value;       // of MX8K_COM<port>
        V no_builtin;  // MX8K_NO_BUILTIN_PORTS
        std::string device;
        std::string refusal;
    };
    const std::string builtin1 = "/dev/ttyS0", builtin2 = "/dev/ttyS1";
    // A name that is set wins even while the built-in ports are refused. An empty name is refused
    // and does not fall back to the built-in port. For MX8K_NO_BUILTIN_PORTS being set is enough:
    // the last case sets it to an empty text and is still refused.
    for (const Case& c : std::vector<Case>{
             {2, std::nullopt, std::nullopt, builtin2, ""},
             {1, std::nullopt, std::nullopt, builtin1, ""},
             {2, "/tmp/sim-link", std::nullopt, "/tmp/sim-link", ""},
             {2, "/tmp/sim-link", "1", "/tmp/sim-link", ""},
             {1, "", std::nullopt, "", "MX8K_COM1 is set but empty"},
             {2, "", "1", "", "MX8K_COM2 is set but empty"},
             {1, std::nullopt, "1", "",
              "MX8K_COM1 is not set, and the built-in " + builtin1 +
                  " is refused while MX8K_NO_BUILTIN_PORTS is set"},
             {2, std::nullopt, "", "",
              "MX8K_COM2 is not set, and the built-in " + builtin2 +
                  " is refused while MX8K_NO_BUILTIN_PORTS is set"},
         }) {
        testing::ScopedEnv env;
        // Both names are cleared first, so that one set outside the test cannot decide a case.
        env.set("MX8K_COM1", std::nullopt).set("MX8K_COM2", std::nullopt);
        env.set("MX8K_COM" + std::to_string(c.port), c.value);
        env.set("MX8K_NO_BUILTIN_PORTS", c.no_builtin);
        // Starts as an error, so the cases that succeed also show that the lookup clears what an
        // earlier call left.
        SerialError e{SerialFault::io_error, 5, "left over"};
        EXPECT_EQ(serial_device_for(c.port, e), c.device) << c.refusal;
        if (c.refusal.empty()) {
            EXPECT_FALSE(e) << e.describe();
        } else {
            EXPECT_EQ(e.fault, SerialFault::bad_name);
            EXPECT_EQ(e.describe(), c.refusal);
        }
    }
}

}  // namespace
}  // namespace host
