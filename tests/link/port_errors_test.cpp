// Opening the port, the numbered errors of the serial layer, and the pop-ups that show errors.
#include <gtest/gtest.h>

#include <optional>

#include "link_fixture.h"

namespace panel {
namespace {

using host::LineStatus;
using host::SerialError;
using host::SerialFault;
using testing::Bytes;
using testing::error_number_of;
using testing::LinkTest;
using testing::Status;
using testing::status_reply;
using PortTest = LinkTest;

TEST_F(PortTest, OpensTheConfiguredPortAtItsRate) {
    struct Case {
        std::string port, rate;
        int number, baud;
    };
    // Spaces around the port and the rate are ignored, as the \" 2\" and \"9600 \" row shows. Each
    // row opens over the port left by the row before, without closing it first.
    for (const Case& c : std::vector<Case>{{"1", "1200", 1, 1200},
                                           {"2", "2400", 2, 2400},
                                           {"2", "4800", 2, 4800},
                                           {"1", "9600", 1, 9600},
                                           {" 2", "9600 ", 2, 9600},
                                           {"1", "75", 1, 75}}) {
        link.open_port(c.port, c.rate);
        EXPECT_TRUE(link.port_open());
        EXPECT_EQ(p.serial.last_port(), c.number) << c.port;
        EXPECT_EQ(p.serial.last_baud(), c.baud) << c.rate;
        EXPECT_EQ(port().rx_capacity(), 255u);
    }
}

TEST_F(PortTest, BadPortOrRateIsError64WithoutTouchingTheDevice) {
    // The fixture has already opened port 1, so the count is compared with this starting value and
    // not with zero.
    const int opens = p.serial.opens();
    // Near misses as well as nonsense: 19200 is a common rate but not an accepted one, and
    // \"96OO\" ends in two letters O.
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{{"3", "9600"},
                                                                          {"0", "9600"},
                                                                          {"", "9600"},
                                                                          {"12", "9600"},
                                                                          {"1", "19200"},
                                                                          {"1", "9601"},
                                                                          {"1", ""},
                                                                          {"1", "96OO"},
                                                                          {"2", "-1200"}}) {
        EXPECT_EQ(error_number_of([&] { link.open_port(c.first, c.second); }), 64)
            << c.first << c.second;
        // A refused setting also costs the port that was open before: the fixture's port 1 is gone
        // after the first row.
        EXPECT_FALSE(link.port_open());
    }
    EXPECT_EQ(p.serial.opens(), opens);
}

TEST_F(PortTest, OpeningFailuresHaveTheirNumbers) {
    struct Case {
        SerialFault fault;
        int number;
    };
    // Several faults share a number: a missing device, one that is not a terminal and an
    // unreachable one all come out as 68.
    for (const Case& c : std::vector<Case>{{SerialFault::no_device, 68},
                                           {SerialFault::not_a_tty, 68},
                                           {SerialFault::busy, 55},
                                           {SerialFault::permission, 70},
                                           {SerialFault::bad_setting, 64},
                                           {SerialFault::bad_name, 64},
                                           {SerialFault::unreachable, 68},
                                           {SerialFault::io_error, 57}}) {
        // The failure stays in force until succeed() is called, so it meets both the opening and
        // the retry below.
        p.serial.fail_with(SerialError{c.fault, 13, "/dev/test-port2"});
        EXPECT_EQ(error_number_of([&] { link.open_port("2", "9600"); }), c.number);
        EXPECT_FALSE(link.port_open());
        // An exchange without a port tries the port again and, still failing, reports the
        // same error and writes nothing.
        const int opens = p.serial.opens();
        EXPECT_EQ(error_number_of([&] { link.send_command("1", protocol::query()); }), c.number);
        // One exchange makes one attempt, and failed attempts count too.
        EXPECT_EQ(p.serial.opens(), opens + 1);
    }
    p.serial.succeed();
    link.open_port("1", "9600");
    EXPECT_TRUE(link.port_open());
}

// A set but empty variable, and the test suite's guard against the built-in devices, are
// refused by the opener as a bad name (tested on the names in serial_port_test): the panel
// makes that error 64 with the opener's reason, and holds no port.
TEST_F(PortTest, AnEmptyPortNameOrARefusedBuiltInDeviceIsError64) {
    for (const std::string reason : {"MX8K_COM1 is set but empty",
                                     "MX8K_COM1 is not set, and the built-in port is refused while "
                                     "MX8K_NO_BUILTIN_PORTS is set"}) {
        p.serial.fail_with(SerialError{SerialFault::bad_name, 0, "", reason});
        // Caught by hand instead of through error_number_of, which would give the number but lose
        // the reason.
        try {
            link.open_port("1", "9600");
            ADD_FAILURE() << "opened";
        } catch (const PanelError& e) {
            EXPECT_EQ(e.number(), 64);
            // rfind with position 0 matches only at the start, so this is a prefix test: the panel
            // may add text after the opener's reason.
            EXPECT_EQ(e.reason().rfind(reason, 0), 0u) << e.reason();
        }
        EXPECT_FALSE(link.port_open());
    }
}

TEST_F(PortTest, APortThatComesBackIsOpenedByTheNextExchange) {
    p.serial.fail_with(SerialError{SerialFault::no_device, 2, "/dev/test-port2"});
    EXPECT_EQ(error_number_of([&] { link.open_port("2", "4800"); }), 68);
    p.serial.succeed();
    peer.answer(status_reply(Status{}));
    // No open_port call comes between the failure and this exchange: the link kept port 2 and 4800
    // from the attempt that failed, as the checks below confirm.
    link.send_command("1", protocol::query());
    EXPECT_TRUE(link.port_open());
    EXPECT_EQ(p.serial.last_port(), 2);
    EXPECT_EQ(p.serial.last_baud(), 4800);
    EXPECT_TRUE(st.controller_online);
    // A Query to address 49: STX, the address '1', the code '1', ETX, then a checksum that is the
    // XOR of the bytes before it: 02 ^ 31 ^ 31 ^ 03 = 01.
    EXPECT_EQ(p.serial.last()->written(), (Bytes{0x02, 0x31, 0x31, 0x03, 0x01}));
    // The successful opening also clears the remembered failure.
    EXPECT_FALSE(link.open_failure());
}

TEST_F(PortTest, AClosedPortIsNotOpenedBehindTheProgramsBack) {
    // A deliberate close differs from a failed opening: the next exchange raises 68 and does not
    // try the port again, although the fake platform would let it open.
    link.close_port();
    EXPECT_EQ(error_number_of([&] { link.send_command("1", protocol::query()); }), 68);
    EXPECT_FALSE(link.port_open());
}

TEST_F(PortTest, BytesSentBeforeTheOpeningAreGone) {
    link.close_port();
    // The bytes are due at the present moment, while no port is open. If opening kept them, they
    // could be taken for the start of the first reply.
    peer.send_at(p.clock.now_us(), testing::bytes_of("sent before the port was opened"));
    link.open_port("1", "9600");
    EXPECT_EQ(port().bytes_waiting(), 0u);
}

TEST_F(PortTest, FaultsOfTheLineAreReportedByTheNextRead) {
    struct Case {
        const char* what;
        std::function<void(host::testing::MemorySerialPort&)> fault;
        int number;
    };
    // A full receive buffer has its own number, 69. The other line faults, the failed write and
    // the hang-up all come out as 57.
    const std::vector<Case> cases = {
        {"overrun", [](auto& m) { m.inject_line_status(LineStatus{.overrun = true}); }, 57},
        {"framing", [](auto& m) { m.inject_line_status(LineStatus{.framing = true}); }, 57},
        {"break", [](auto& m) { m.inject_line_status(LineStatus{.brk = true}); }, 57},
        {"overflow", [](auto& m) { m.inject_line_status(LineStatus{.buffer_overflow = true}); },
         69},
        {"write",
         [](auto& m) {
             m.fail_next_write(SerialError{SerialFault::io_error, 5, "x"});
         },
         57},
        {"hang-up", [](auto& m) { m.hang_up(); }, 57},
    };
    for (const Case& c : cases) {
        // A new port for each case, so that one case's fault can't reach the next.
        link.open_port("1", "9600");
        // port() returns the port opened last, so it has to be called after open_port.
        c.fault(port());
        // A good reply is queued, so the error can't be put down to a controller that stayed
        // silent.
        peer.answer(status_reply(Status{}));
        EXPECT_EQ(error_number_of([&] { link.send_command("1", protocol::query()); }), c.number)
            << c.what;
        // The controller pop-up beeps when it opens, so zero beeps shows that the fault was raised
        // to the caller and not shown on the way.
        EXPECT_EQ(p.speaker.beeps, 0) << c.what;  // no controller pop-up
    }
}

TEST_F(PortTest, AParityMarkAloneIsNoError) {
    // Injected in the same way as the overrun and framing faults above, yet the exchange completes
    // and the controller counts as online.
    port().inject_line_status(LineStatus{.parity = true});
    peer.answer(status_reply(Status{}));
    link.send_command("1", protocol::query());
    EXPECT_TRUE(st.controller_online);
}

TEST_F(PortTest, MoreBytesThanTheBufferHoldsIsError69) {
    // 300 bytes against the receive capacity of 255 that the opening test checks.
    peer.answer(Bytes(300, 'z'));
    EXPECT_EQ(error_number_of([&] { link.send_command("1", protocol::query()); }), 69);
}

// A hang-up while the exchange waits ends the wait at once: the 3 s are not sat out.
TEST_F(PortTest, AHangUpDuringTheWaitRaises57AtOnce) {
    // A timed source on the pump: it hangs the port up at the chosen moment, in the middle of the
    // link's wait for a reply.
    struct HangUp final : host::Source {
        host::testing::MemorySerialPort* port;
        std::int64_t at;
        std::optional<std::int64_t> due_us() const override {
            // With no port left it reports nothing due, so it fires once.
            return port ? std::optional(at) : std::nullopt;
        }
        void on_due(std::int64_t) override {
            port->hang_up();
            // Without this the due time, by then in the past, would be reported again and the
            // source would stay due.
            port = nullptr;
        }
    } hang_up;
    // Neither member has an initial value, so both are set before the registration lets the pump
    // ask for the due time.
    hang_up.port = &port();
    hang_up.at = p.clock.now_us() + 1'000'000;
    host::SourceRegistration reg(p.pump, hang_up);
    peer.silence();
    EXPECT_EQ(error_number_of([&] { link.send_command("1", protocol::query()); }), 57);
    // The fake clock stands exactly one second after the start, so the wait ended with the hang-up
    // itself and not at a later poll or timeout.
    EXPECT_EQ(p.clock.now_us(), hang_up.at);
    EXPECT_EQ(p.speaker.beeps, 0);
}

TEST_F(PortTest, CommErrorPopupTexts) {
    struct Case {
        int number;
        std::string line;
    };
    // Only 24, 57, 68 and 70 have words of their own. The others show the bare number, after a
    // space that the worded ones lack.
    for (const Case& c : std::vector<Case>{{5, "ERROR: 5"},
                                           {9, "ERROR: 9"},
                                           {24, "ERROR:Modem Not Responding"},
                                           {53, "ERROR: 53"},
                                           {55, "ERROR: 55"},
                                           {57, "ERROR:Serial I/O Error"},
                                           {62, "ERROR: 62"},
                                           {64, "ERROR: 64"},
                                           {68, "ERROR:Invalid Comm Port"},
                                           {69, "ERROR: 69"},
                                           {70, "ERROR:Permission Denied"}}) {
        op.seen.clear();
        // Esc comes first to show that it does not close the pop-up: two recorded waits mean that
        // the panel asked for another key after it.
        op.press(host::keys::esc).enter();
        link.show_comm_error(c.number);
        ASSERT_EQ(op.seen.size(), 2u) << c.number;
        const auto& s = op.seen[0].screen;
        // One column more than the message is read, so that a longer text left behind it would be
        // noticed.
        EXPECT_EQ(text(s, 16, 46, static_cast<int>(c.line.size()) + 1), c.line + " ");
        EXPECT_TRUE(attrs_are(s, 16, 45, 31, 0xF4));
        EXPECT_EQ(text(s, 17, 46, 23), "Press ENTER to Continue");
        // Without a screen argument, text() reads the live screen, which by now is the one after
        // the pop-up closed. The checks above used the copy kept when the first key was pressed.
        EXPECT_EQ(text(16, 46, 26), std::string(26, ' '));
        EXPECT_EQ(text(17, 46, 23), std::string(23, ' '));
        // 0x70 is the colour the fixture gave the window, so the pop-up's own colour is gone as
        // well as its text.
        EXPECT_TRUE(attrs_are(p.screen, 16, 46, 26, 0x70));
    }
}

// The error pop-up does not empty the keyboard first: an Enter typed before it closes it.
TEST_F(PortTest, AWaitingEnterClosesTheCommErrorPopupAtOnce) {
    p.keyboard.push(host::keys::enter);
    link.show_comm_error(57);
    // The operator acts only when the panel is idle waiting for a key. An empty list means that it
    // never had to wait, since the Enter already in the keyboard was enough.
    EXPECT_TRUE(op.seen.empty());
    EXPECT_EQ(p.speaker.beeps, 1);
    EXPECT_EQ(text(16, 46, 26), std::string(26, ' '));
}

// The controller pop-up empties the keyboard first, so an Enter typed before it does not
// close it.
TEST_F(PortTest, TheControllerPopupWaitsForAFreshEnter) {
    p.keyboard.push(host::keys::enter);
    // A second Enter, held back until the panel waits. If the first one closed the pop-up, this
    // one would never be pressed and no wait would be recorded.
    op.enter();
    link.show_error("MX8K Comm Failure");
    EXPECT_EQ(op.seen.size(), 1u);
}

TEST_F(PortTest, ThePopupBeepsAndWaitsEightTicksBeforeTakingKeys) {
    // Starting exactly where tick 182 begins makes the count of whole ticks below exact.
    p.clock.set_us(tick_182_us);
    op.enter();
    link.show_error("NAK Received");
    ASSERT_EQ(op.seen.size(), 1u);
    EXPECT_EQ(p.speaker.beeps, 1);
    // Turns the recorded microseconds into a tick number. The first wait for a key falls in tick
    // 190, the eight ticks of the pause after 182.
    host::FakeClock when(op.seen[0].at_us);
    EXPECT_EQ(when.ticks(), 182 + 8);
}

}  // namespace
}  // namespace panel
