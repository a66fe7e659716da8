// The serial kit: its refusals in their order, the line set-up over the device, reading with
// the status word, writing and closing.
#include "cmdterm/asynch.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "host/testing/fake_platform.h"
#include "test_support.h"

namespace cmdterm {
namespace {

using host::testing::FakePlatform;
using host::testing::ScriptedPeer;
using testing::HandOpener;

// The record that the set-up tests start from: the kit accepts it unchanged, so a refusal comes
// from the fields a case alters. The rate is a 16-bit signed number, which holds 19200 but could
// not hold 38400.
option_rec controller_line(std::int16_t rate = 9600) {
    option_rec o;
    o.baud_rate = rate;
    o.parity = 2;
    o.data_bits = 7;
    o.stop_bits = 1;
    o.break_time = 255;
    return o;
}

// One call of open_a2() and the code it must return. The name becomes part of the test's name, so
// it is limited to letters, digits and underscores.
struct OpenCase {
    const char* name;
    int port, rx, tx, option1;
    int expected;
};

// GoogleTest finds this overload through the namespace of the type and then shows the case by name
// instead of by its bytes.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenRefusals : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenRefusals, RefusesInOrderBeforeOpeningAnything) {
    FakePlatform fp;
    ScriptedPeer peer;
    fp.serial.connect(&peer);
    // 4096 is the memory the queues share: 2000 + 128 fits, 4000 + 128 = 4128 does not and gives
    // 11.
    Asynch kit(fp.pump, fp.serial, 4096);
    const OpenCase& c = GetParam();
    // The 99 goes along with the accepted cases too, so the last argument is shown not to be a
    // ground for refusal.
    EXPECT_EQ(kit.open_a2(c.port, c.rx, c.tx, c.option1, 99), c.expected);
    // A refusal must leave the device layer untouched, also where the port has no device.
    EXPECT_EQ(fp.serial.opens(), c.expected == 0 ? 1 : 0);
}

// A row with several bad values shows which is looked at first. Port 0 with 7, 7 and 8 gives 2;
// with the port put right the same values give 114, then 124 once the receive size is right, then
// 134. The edges are covered from both sides: a queue of 7 is refused and 8 taken, option 7 is
// taken and 8 refused.
INSTANTIATE_TEST_SUITE_P(Asynch, OpenRefusals,
                         ::testing::Values(OpenCase{"port_0_before_all_else", 0, 7, 7, 8, 2},
                                           OpenCase{"port_9", 9, 2000, 128, 0, 2},
                                           OpenCase{"rx_7_before_tx", 1, 7, 7, 8, 114},
                                           OpenCase{"rx_negative", 1, -5, 128, 0, 114},
                                           OpenCase{"tx_7_before_option", 1, 2000, 7, 8, 124},
                                           OpenCase{"option_8", 1, 2000, 128, 8, 134},
                                           OpenCase{"option_negative", 1, 2000, 128, -1, 134},
                                           OpenCase{"queues_beyond_memory", 1, 4000, 128, 0, 11},
                                           OpenCase{"port_3_has_no_device", 3, 2000, 128, 0, 208},
                                           OpenCase{"port_8_has_no_device", 8, 8, 8, 7, 208},
                                           OpenCase{"smallest_queues_option_7", 1, 8, 8, 7, 0},
                                           OpenCase{"terminal_sizes", 1, 2000, 128, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Here the arguments are good and the device layer itself fails. Each kind of fault has its own
// code, and the text must carry both the reason and the device path, since the number alone does
// not say which device it was.
TEST(AsynchOpen, DeviceFaultsGiveDriverCodesAndKeepTheReason) {
    struct Case {
        host::SerialFault fault;
        int err;
        int expected;
        const char* reason;
    };
    for (const Case& c : {Case{host::SerialFault::no_device, ENOENT, 201, "No such file"},
                          Case{host::SerialFault::busy, EBUSY, 203, "in use"},
                          Case{host::SerialFault::permission, EACCES, 204, "dialout"}}) {
        FakePlatform fp;
        fp.serial.fail_with({c.fault, c.err, "/dev/mx8k-test-port"});
        Asynch kit(fp.pump, fp.serial);
        EXPECT_EQ(kit.open_a2(2, 2000, 128, 0, 0), c.expected);
        // Proves that the open got as far as the device layer, with the kit's port number passed
        // on unchanged.
        EXPECT_EQ(fp.serial.last_port(), 2);
        EXPECT_NE(kit.error_text(2).find(c.reason), std::string::npos) << kit.error_text(2);
        EXPECT_NE(kit.error_text(2).find("/dev/mx8k-test-port"), std::string::npos);
    }
}

TEST(AsynchOpen, APortIsOpenOnceAndItsQueuesComeBackOnClose) {
    FakePlatform fp;
    ScriptedPeer peer;
    fp.serial.connect(&peer);
    // Enough memory for one pair of queues of 2000 + 128, not for two: 4256 is more than 3000.
    Asynch kit(fp.pump, fp.serial, 3000);
    ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
    EXPECT_EQ(fp.serial.last()->rx_capacity(), 2000u);
    // open_a2() takes no rate, so the device starts at the kit's own until setop_a2() sets
    // another.
    EXPECT_EQ(fp.serial.last_baud(), Asynch::start_up_rate);
    // These queues would fit, as 2128 + 200 is below 3000, so 209 can come only from the port
    // being open already.
    EXPECT_EQ(kit.open_a2(1, 100, 100, 0, 0), 209);
    EXPECT_EQ(kit.open_a2(2, 2000, 128, 0, 0), 11);  // the first port's queues hold the memory
    EXPECT_EQ(kit.close_a2(1), 0);
    EXPECT_EQ(kit.close_a2(1), 210);
    // The same call gave 11 before the close, so the memory has been returned.
    EXPECT_EQ(kit.open_a2(2, 2000, 128, 0, 0), 0);
}

// The change is applied to a good record, so a case names just the fields it spoils.
struct SetopCase {
    const char* name;
    std::function<void(option_rec&)> change;
    int expected;
};

void PrintTo(const SetopCase& c, std::ostream* os) {
    *os << c.name;
}

class SetopRefusals : public ::testing::TestWithParam<SetopCase> {};

TEST_P(SetopRefusals, ChecksTheRecordInOrder) {
    FakePlatform fp;
    ScriptedPeer peer;
    fp.serial.connect(&peer);
    Asynch kit(fp.pump, fp.serial);
    // The port has to be open, or setop_a2() would answer 210 before it looked at the record.
    ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
    option_rec o = controller_line();
    GetParam().change(o);
    EXPECT_EQ(kit.setop_a2(1, o), GetParam().expected);
}

// The codes climb by ten in the order of the checks, from 14 for the rate to 104 for the break
// time. Many cases spoil a later field as well: rate 1234 with parity 3 must give 14, not 24.
// Break times 0 and 256 are refused while 1 and, in the untouched record, 255 are taken. 211 is
// for records that pass these checks but ask for something the device cannot do.
INSTANTIATE_TEST_SUITE_P(
    Asynch, SetopRefusals,
    ::testing::Values(
        SetopCase{"rate_before_parity", [](option_rec& o) { o.baud_rate = 1234, o.parity = 3; },
                  14},
        SetopCase{"rate_0", [](option_rec& o) { o.baud_rate = 0; }, 14},
        SetopCase{"parity_before_data", [](option_rec& o) { o.parity = 3, o.data_bits = 9; }, 24},
        SetopCase{"parity_negative", [](option_rec& o) { o.parity = -1; }, 24},
        SetopCase{"data_4_before_stop", [](option_rec& o) { o.data_bits = 4, o.stop_bits = 0; },
                  34},
        SetopCase{"data_9", [](option_rec& o) { o.data_bits = 9; }, 34},
        SetopCase{"stop_0_before_flags", [](option_rec& o) { o.stop_bits = 0, o.require_cts = 2; },
                  44},
        SetopCase{"stop_3", [](option_rec& o) { o.stop_bits = 3; }, 44},
        SetopCase{"remote_flow", [](option_rec& o) { o.remote_flow_ctrl = 2, o.bit_forcing = 2; },
                  54},
        SetopCase{"local_flow", [](option_rec& o) { o.local_flow_ctrl = -1, o.bit_trimming = 2; },
                  64},
        SetopCase{"bit_trimming", [](option_rec& o) { o.bit_trimming = 2, o.break_time = 0; }, 74},
        SetopCase{"bit_forcing", [](option_rec& o) { o.bit_forcing = 5, o.require_cts = 5; }, 84},
        SetopCase{"require_cts", [](option_rec& o) { o.require_cts = 2, o.break_time = 0; }, 94},
        SetopCase{"break_0", [](option_rec& o) { o.break_time = 0; }, 104},
        SetopCase{"break_256", [](option_rec& o) { o.break_time = 256; }, 104},
        // Valid records the device cannot carry: ours, after the kit's checks.
        SetopCase{"no_parity", [](option_rec& o) { o.parity = 0; }, 211},
        SetopCase{"eight_bits", [](option_rec& o) { o.data_bits = 8; }, 211},
        SetopCase{"flow_control", [](option_rec& o) { o.require_cts = 1; }, 211},
        SetopCase{"trimming_is_carried", [](option_rec& o) { o.bit_trimming = 1; }, 0},
        SetopCase{"shortest_break", [](option_rec& o) { o.break_time = 1; }, 0},
        SetopCase{"highest_rate", [](option_rec& o) { o.baud_rate = 19200; }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The port number is checked before the port's state: 0 is no port at all and gives 2, while 1 is
// a port that is not open and gives 210.
TEST(AsynchSetop, ThePortMustBeOpen) {
    FakePlatform fp;
    Asynch kit(fp.pump, fp.serial);
    EXPECT_EQ(kit.setop_a2(0, controller_line()), 2);
    EXPECT_EQ(kit.setop_a2(1, controller_line()), 210);
}

TEST(AsynchSetop, ANewRateOpensTheDeviceAgainAtThatRate) {
    FakePlatform fp;
    ScriptedPeer peer;
    fp.serial.connect(&peer);
    Asynch kit(fp.pump, fp.serial);
    ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
    ASSERT_EQ(kit.setop_a2(1, controller_line(9600)), 0);
    EXPECT_EQ(fp.serial.opens(), 1) << "the device is already at 9600";
    // A different rate replaces the device behind the port, and the new one must get the receive
    // queue size asked for at the first open.
    ASSERT_EQ(kit.setop_a2(1, controller_line(1200)), 0);
    EXPECT_EQ(fp.serial.opens(), 2);
    EXPECT_EQ(fp.serial.last_baud(), 1200);
    EXPECT_EQ(fp.serial.last()->rx_capacity(), 2000u);

    // The last byte is the XOR of those before it: 0x02 ^ 0x31 is 0x33, ^ 0x31 is 0x02, ^ 0x03 is
    // 0x01.
    const std::uint8_t frame[] = {2, 0x31, 0x31, 3, 1};
    std::uint16_t written = 0;
    EXPECT_EQ(kit.wrtst_a1(1, 5, frame, written), 0);
    EXPECT_EQ(written, 5);
    // last() is now the second device, so the bytes went to the one that replaced the first.
    EXPECT_EQ(fp.serial.last()->written(), std::vector<std::uint8_t>(frame, frame + 5));
}

// A network port takes a new rate on its connection: no second connection, whose server
// might still hold the first.
TEST(AsynchSetop, APortThatChangesItsRateWhileOpenIsNotOpenedAgain) {
    struct Case {
        host::SerialError outcome;
        int code;
    };
    // The same steps run with a rate change that succeeds and with one the server turns down;
    // neither may lead to a second open.
    for (const Case& c : {Case{{}, 0}, Case{{host::SerialFault::bad_setting, 0, "rfc2217://h:1",
                                             "the server set 9600 bit/s"},
                                            225}}) {
        FakePlatform fp;
        HandOpener opener;
        opener.rate_change = c.outcome;
        Asynch kit(fp.pump, opener);
        ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
        EXPECT_EQ(kit.setop_a2(1, controller_line(2400)), c.code);
        EXPECT_EQ(opener.opens, 1);
        EXPECT_EQ(opener.last->rates_asked, std::vector<int>{2400});
        if (c.code) {
            EXPECT_NE(kit.error_text(1).find("the server set 9600"), std::string::npos);
        }
        // After a refusal the same rate must fail again. Had the kit noted 2400 as the current
        // rate, this call would find nothing to change and return 0.
        EXPECT_EQ(kit.setop_a2(1, controller_line(2400)), c.code ? 225 : 0);
    }
}

TEST(AsynchSetop, ARateTheDeviceRefusesIsASetopErrorWithTheReason) {
    FakePlatform fp;
    HandOpener opener;
    // The first open succeeds because the start-up rate is 9600; the change to 2400 is what this
    // opener turns down.
    opener.only_rate = 9600;
    Asynch kit(fp.pump, opener);
    ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
    EXPECT_EQ(kit.setop_a2(1, controller_line(2400)), 225);
    EXPECT_NE(kit.error_text(1).find("refuses"), std::string::npos);
    std::uint8_t ch;
    std::uint16_t count, status;
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 210) << "no device behind the port now";
    // Reading finds no device, yet the port can still be closed without an error.
    EXPECT_EQ(kit.close_a2(1), 0);
    // The failed change and the close together must leave no device object behind.
    EXPECT_EQ(opener.alive, 0);
}

TEST(AsynchRead, CharactersInOrderThenNothingWaiting) {
    FakePlatform fp;
    ScriptedPeer peer;
    fp.serial.connect(&peer);
    // Due one millisecond from now, so the first read below finds the queue empty.
    peer.send_at(fp.clock.now_us() + 1000, {0x41, 0x03});
    Asynch kit(fp.pump, fp.serial);
    ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
    std::uint8_t ch = 0;
    // Set to 9 so that the zero expected in status shows that the call wrote it even with nothing
    // to read.
    std::uint16_t count = 9, status = 9;
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 10);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(kit.input_waiting(1));
    fp.clock.advance_us(1000);  // the bytes are due: reading takes them in
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 0);
    EXPECT_EQ(ch, 0x41);
    // The count is what is left after the character was taken: 1 of the two, then 0.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 0);
    EXPECT_EQ(ch, 0x03);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 10);
    EXPECT_EQ(kit.rdch_a1(3, ch, count, status), 210);
    EXPECT_EQ(kit.rdch_a1(9, ch, count, status), 2);
}

// A pending fault takes precedence over waiting characters: the read returns 1 with the status
// word and leaves the character in the queue. The next read delivers it with a clear status.
TEST(AsynchRead, LineFaultsComeAsTheStatusWordBeforeTheCharacters) {
    struct Case {
        const char* name;
        std::function<void(host::testing::MemorySerialPort&)> fault;
        std::uint16_t expected;
    };
    // An overrun and a full queue share the bit 0x20, and faults that occur together are combined:
    // 0x40 | 0x80 = 0xC0.
    const Case cases[] = {
        {"parity", [](auto& p) { p.inject_line_status({.parity = true}); }, 0x10},
        {"overrun", [](auto& p) { p.inject_line_status({.overrun = true}); }, 0x20},
        {"full queue", [](auto& p) { p.inject_line_status({.buffer_overflow = true}); }, 0x20},
        {"framing", [](auto& p) { p.inject_line_status({.framing = true}); }, 0x40},
        {"break", [](auto& p) { p.inject_line_status({.brk = true}); }, 0x80},
        {"framing and break", [](auto& p) { p.inject_line_status({.framing = true, .brk = true}); },
         0xC0},
        {"hang-up", [](auto& p) { p.hang_up(); }, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakePlatform fp;
        ScriptedPeer peer;
        fp.serial.connect(&peer);
        peer.send_at(0, {0x55});
        Asynch kit(fp.pump, fp.serial);
        ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
        // Brings the byte into the queue before the fault is raised, so that both are pending at
        // the first read.
        fp.pump.poll_now();
        c.fault(*fp.serial.last());
        EXPECT_TRUE(kit.input_waiting(1));
        std::uint8_t ch = 0;
        std::uint16_t count = 0, status = 0;
        EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 1);
        EXPECT_EQ(status, c.expected);
        // Still 1, because this read reported the fault and took nothing.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 0) << "the character was not lost";
        EXPECT_EQ(ch, 0x55);
        EXPECT_EQ(status, 0) << "reading cleared the status";
        // The fault is told once; even after a hang-up the port then just reads as empty.
        EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 10);
        EXPECT_EQ(status, 0);
    }
}

TEST(AsynchRead, AFullReceiveQueueIsAnOverrun) {
    FakePlatform fp;
    ScriptedPeer peer;
    fp.serial.connect(&peer);
    // Nine bytes for a queue of eight: one finds no room, and the read reports 0x20 with the eight
    // that are held.
    peer.send_at(0, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Asynch kit(fp.pump, fp.serial);
    ASSERT_EQ(kit.open_a2(1, 8, 8, 0, 0), 0);
    std::uint8_t ch = 0;
    std::uint16_t count = 0, status = 0;
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 1);
    EXPECT_EQ(status, 0x20);
    EXPECT_EQ(count, 8);
}

TEST(AsynchRead, AFailedReadIsStatusBit02) {
    FakePlatform fp;
    HandOpener opener;
    Asynch kit(fp.pump, opener);
    ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
    opener.last->fail_read();
    std::uint8_t ch = 0;
    std::uint16_t count = 0, status = 0;
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 1);
    EXPECT_EQ(status, 0x02);
    // The status bit does not say what failed, so the error text has to name the device.
    EXPECT_NE(kit.error_text(1).find("/dev/hand"), std::string::npos);
    // The failure is reported by one read; the next finds nothing waiting.
    EXPECT_EQ(kit.rdch_a1(1, ch, count, status), 10);
}

TEST(AsynchWrite, AFailedWriteIsADriverCode) {
    FakePlatform fp;
    ScriptedPeer peer;
    fp.serial.connect(&peer);
    Asynch kit(fp.pump, fp.serial);
    ASSERT_EQ(kit.open_a2(1, 2000, 128, 0, 0), 0);
    fp.serial.last()->fail_next_write({host::SerialFault::io_error, EIO, "memory"});
    const std::uint8_t b[] = {2, 3};
    // Starts at 7 so that the 0 below proves a failed write resets the count.
    std::uint16_t written = 7;
    EXPECT_EQ(kit.wrtst_a1(1, 2, b, written), 206);
    EXPECT_EQ(written, 0);
    // Port 2 was never opened, so the answer is 210 and not the driver's code.
    EXPECT_EQ(kit.wrtst_a1(2, 2, b, written), 210);
}

}  // namespace
}  // namespace cmdterm
