// One exchange with the controller through the session: the outcomes, the 3 s, the caller
// that takes a reply as soon as it is whole, no second frame while one is under way, and the
// port's failures as numbered results.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "session_fixture.h"

namespace session {
namespace {

using testing::Bytes;
using testing::SessionTest;

// Builds a whole status reply of 38 bytes. The default name is padded with blanks to ten
// characters, and the names the tests pass in are ten long too.
Bytes status(std::string name = "GALAXY 3  ") {
    return protocol::encode(protocol::StatusReply{.name = std::move(name), .azimuth = "01234"});
}

// Runs every case through one session and one port, so each case also shows that the one before it
// left nothing behind.
TEST_F(SessionTest, OutcomesByWhatCameBack) {
    struct Case {
        const char* what;
        char code;
        std::optional<Bytes> answer;  // nothing: silence
        Outcome outcome;
        // The number of bytes the result must hold. What came in is kept even when the outcome is
        // no_answer: a status reply one byte short still gives 37.
        std::size_t bytes;
    };
    // A NAK in front does not make a refusal of a reply that has its full length: the 38 bytes
    // count as a reply before the first byte is looked at.
    Bytes nak_first = status();
    nak_first[0] = protocol::nak;
    // Two bytes more than the length of a status reply: 38 + 2 = 40, and all 40 are kept in the
    // result.
    Bytes longer = status();
    longer.insert(longer.end(), {'*', '+'});
    const Bytes whole = status();
    // The short answers differ in two places. F (0x46) as the fourth byte means off line, even
    // behind a NAK; a NAK in front without that F means refused.
    const std::vector<Case> cases = {
        {"status", '1', status(), Outcome::reply, 38},
        {"longer", '1', longer, Outcome::reply, 40},
        {"a full length beginning with NAK", '1', nak_first, Outcome::reply, 38},
        {"name", '5', protocol::encode(protocol::NameReply{.count = "12", .name = "TELSTAR 11"}),
         Outcome::reply, 19},
        {"any byte to a code the controller does not have", '7', Bytes{'x'}, Outcome::reply, 1},
        {"silence", '1', std::nullopt, Outcome::no_answer, 0},
        {"one byte short", '1', Bytes(whole.begin(), whole.end() - 1), Outcome::no_answer, 37},
        {"off line", '1', Bytes{0x02, 0x31, 0x31, 0x46}, Outcome::offline, 4},
        {"NAK", '1', Bytes{0x15, 0x31, 0x31, 0x03, 0x16}, Outcome::refused, 5},
        {"NAK with F fourth", '1', Bytes{0x15, 0x31, 0x31, 0x46}, Outcome::offline, 4},
    };
    for (const Case& c : cases) {
        if (c.answer)
            peer.answer(*c.answer);
        else
            peer.silence();
        // exchange() writes the frame, waits on the fake clock and returns the finished result, so
        // the silent cases take no real time.
        const Result r = session.exchange('1', c.code, "");
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.bytes.size(), c.bytes) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_FALSE(session.busy()) << c.what;
    }
}

// Checks that the code sent, and not the bytes received, chooses the decoder. The accessors for
// the other kinds of reply then give a null pointer.
TEST_F(SessionTest, AReplyIsDecodedByItsCommandCode) {
    peer.answer(status("ASTRA 2   "));
    Result r = session.exchange('1', '1', "");
    ASSERT_TRUE(r);
    ASSERT_NE(r.status(), nullptr);
    EXPECT_EQ(r.status()->name, "ASTRA 2   ");
    // The azimuth travels as five digits of text; azimuth_count() turns "01234" into the number
    // 1234.
    EXPECT_EQ(r.status()->azimuth_count(), 1234u);
    EXPECT_EQ(r.name(), nullptr);

    peer.answer(protocol::encode(protocol::NameReply{.count = "12", .name = "TELSTAR 11"}));
    r = session.exchange('1', '5', "01");
    ASSERT_NE(r.name(), nullptr);
    // The count field is text as well: "12" becomes 12.
    EXPECT_EQ(r.name()->stored(), 12);
    EXPECT_EQ(r.name()->name, "TELSTAR 11");

    // Code 7 has no decoder. The exchange still succeeds on a single byte, and only the decoded
    // reply stays empty, so callers must test reply apart from the result itself.
    peer.answer({'x'});
    r = session.exchange('1', '7', "");
    EXPECT_TRUE(r);
    EXPECT_FALSE(r.reply);
}

// Compares all that was written with the frame: STX, address, code, data, ETX and the checksum.
// The checksum is the XOR of the bytes before it, and here it comes to zero: 02^31^33 = 00, the
// six data bytes bring it to 03, and ETX 03 takes it back to 00. A zero last byte must therefore
// still be sent.
TEST_F(SessionTest, TheFrameGoesOutWithNothingBeforeOrAfterIt) {
    port().clear_written();
    peer.answer(status());
    session.exchange('1', '3', "US0500");
    EXPECT_EQ(port().written(),
              (Bytes{0x02, 0x31, 0x33, 0x55, 0x53, 0x30, 0x35, 0x30, 0x30, 0x03, 0x00}));
}

// A caller with a loop of its own: it waits on the pump and asks after each wake-up.
TEST_F(SessionTest, AWholeReplyIsDoneTheMomentItsLastByteIsIn) {
    // The fake clock moves only when the pump waits, so the arrival time can be checked to the
    // microsecond.
    const std::int64_t start = clock.now_us();
    // The first byte comes after 5 ms and the others 1,042 us apart, which is ten bits at 9600
    // bit/s rounded up.
    peer.answer(status(), 5'000, 1'042);  // at 9600 bit/s
    ASSERT_FALSE(session.begin('1', '1', ""));
    EXPECT_TRUE(session.busy());
    EXPECT_FALSE(session.done());
    // The limit on wake-ups makes a session that never finishes fail the test instead of hanging
    // it.
    int wakes = 0;
    while (!session.done() && wakes < 100) {
        pump.wait(session.deadline_us());
        ++wakes;
    }
    // A reply of 38 bytes has 37 gaps: 5,000 + 37 * 1,042 = 43,554 us after the start, far before
    // the deadline.
    EXPECT_EQ(clock.now_us(), start + 5'000 + 37 * 1'042);
    // finish() hands over the result and ends the exchange; until then the session stays busy,
    // even when done() is true.
    const Result r = session.finish();
    EXPECT_TRUE(r);
    EXPECT_FALSE(session.busy());
}

// A caller that takes a short answer as soon as it is whole (the network daemon) ends the
// exchange on the controller's whole refusal or off-line answer; anything less, or the answer
// to another frame, still waits out the 3 s. done() keeps the 3 s for the panel.
TEST_F(SessionTest, AWholeShortAnswerEndsTheWaitOfACallerThatAsks) {
    struct Case {
        const char* what;
        Bytes answer;
        // True when answered() must end the wait at the last byte, false when the wait must run to
        // the deadline.
        bool early;
        Outcome outcome;
    };
    // Made for address 1 and command 1, the same pair that begin() sends below; the cases that
    // differ in either must not end the wait.
    const Bytes refusal = protocol::encode_refusal('1', '1');
    const std::vector<Case> cases = {
        {"a refusal", refusal, true, Outcome::refused},
        {"off line", protocol::encode_offline('1', '1'), true, Outcome::offline},
        {"a refusal without its checksum", Bytes(refusal.begin(), refusal.end() - 1), false,
         Outcome::refused},
        {"a refusal of another command", protocol::encode_refusal('1', '5'), false,
         Outcome::refused},
        {"for another address", protocol::encode_refusal('2', '1'), false, Outcome::refused},
        {"a whole status reply", status(), true, Outcome::reply},
    };
    for (const Case& c : cases) {
        const std::int64_t start = clock.now_us();
        peer.answer(c.answer, 5'000, 1'042);
        ASSERT_FALSE(session.begin('1', '1', ""));
        bool panel_done_early = false;
        int wakes = 0;
        while (!session.answered() && wakes < 100) {
            pump.wait(session.deadline_us());
            // Only wake-ups before the deadline count, because done() may be true for any answer
            // once the time is up.
            if (clock.now_us() < session.deadline_us())
                panel_done_early = panel_done_early || session.done();
            ++wakes;
        }
        // The moment the last byte is in. An answer of five bytes has four gaps: 5,000 + 4 * 1,042
        // = 9,168 us after the start.
        const std::int64_t in =
            start + 5'000 + static_cast<std::int64_t>(c.answer.size() - 1) * 1'042;
        EXPECT_EQ(clock.now_us(), c.early ? in : start + 3'000'001) << c.what;
        // The status reply is left out because its full length makes done() true early as well.
        if (c.outcome != Outcome::reply) {
            EXPECT_FALSE(panel_done_early) << c.what;
        }
        const Result r = session.finish();
        EXPECT_EQ(r.outcome, c.outcome) << c.what;
        EXPECT_EQ(r.bytes.size(), c.answer.size()) << c.what << ": every byte kept";
    }
}

TEST_F(SessionTest, TheReplyHasThreeSecondsFromTheWriteOrFromTimeFromNow) {
    const Bytes r = status();
    for (bool restarted : {false, true}) {
        const std::int64_t start = clock.now_us();
        // One byte short, so nothing can end the wait before the deadline.
        peer.answer(Bytes(r.begin(), r.end() - 1));
        ASSERT_FALSE(session.begin('1', '1', ""));
        if (restarted) {
            // The pause is spent with the exchange open. time_from_now() then moves the deadline
            // from 3,000,001 to 3,200,001 us after the start.
            pump.sleep_until(start + 200'000);  // a caller's pause
            session.time_from_now();
        }
        const std::int64_t from = restarted ? start + 200'000 : start;
        EXPECT_EQ(session.deadline_us(), from + 3'000'001);
        const Result got = session.wait();
        EXPECT_EQ(got.outcome, Outcome::no_answer) << restarted;
        EXPECT_EQ(clock.now_us(), from + 3'000'001) << restarted;
    }
    // The last byte 2.9 s after the write is in time.
    const std::int64_t start = clock.now_us();
    // All but the last byte come by the usual answer, and the last one is sent on its own at a
    // fixed moment, 100 ms before the time is up.
    peer.answer(Bytes(r.begin(), r.end() - 1));
    peer.send_at(start + 2'900'000, {r.back()});
    EXPECT_TRUE(session.exchange('1', '1', ""));
    EXPECT_EQ(clock.now_us(), start + 2'900'000);
}

TEST_F(SessionTest, NoFrameIsWrittenWhileAnExchangeIsUnderWay) {
    // The delay of 100 ms keeps the first exchange open while the second begin() is tried.
    peer.answer(status(), 100'000);
    ASSERT_FALSE(session.begin('1', '1', ""));
    // Drops the first frame from the record, so that a single byte from the refused begin() would
    // show.
    port().clear_written();
    const SerialFailure refused = session.begin('1', '3', "XS1000");
    EXPECT_EQ(refused.number, error_number::exchange_under_way);
    EXPECT_TRUE(port().written().empty());
    // The refused begin() must leave the first exchange whole: its reply still arrives and is
    // accepted.
    EXPECT_TRUE(session.wait());
    peer.answer(status());
    EXPECT_FALSE(session.begin('1', '3', "XS1000"));
    EXPECT_FALSE(port().written().empty());
    EXPECT_TRUE(session.wait());
    // wait() has already ended the exchange, so there is nothing left for finish() to return but
    // the numbered failure.
    EXPECT_EQ(session.finish().failure.number, error_number::no_exchange);
}

TEST_F(SessionTest, BytesLeftFromBeforeAreDroppedAndNotTakenAsTheReply) {
    peer.silence();
    EXPECT_EQ(session.exchange('1', '1', "").outcome, Outcome::no_answer);
    // The late reply comes after the first exchange has given up and lies in the port when the
    // next one begins. It is a complete status reply, so only its name tells it from the right
    // one.
    peer.send_at(clock.now_us() + 500'000, status("LATE REPLY"));
    pump.sleep_until(clock.now_us() + 1'000'000);
    peer.answer(status("RIGHT ONE "));
    const Result r = session.exchange('1', '1', "");
    ASSERT_NE(r.status(), nullptr);
    EXPECT_EQ(r.status()->name, "RIGHT ONE ");
}

TEST_F(SessionTest, FaultsOfThePortAreNumberedResults) {
    struct Case {
        const char* what;
        std::function<void(host::testing::MemorySerialPort&)> fault;
        // The expected error number; 0 stands for an exchange that succeeds in spite of the line
        // status.
        int number;
    };
    const std::vector<Case> cases = {
        {"overrun", [](auto& m) { m.inject_line_status({.overrun = true}); }, 57},
        {"framing", [](auto& m) { m.inject_line_status({.framing = true}); }, 57},
        {"break", [](auto& m) { m.inject_line_status({.brk = true}); }, 57},
        {"overflow", [](auto& m) { m.inject_line_status({.buffer_overflow = true}); }, 69},
        {"parity alone is no error", [](auto& m) { m.inject_line_status({.parity = true}); }, 0},
        {"write",
         [](auto& m) {
             m.fail_next_write(host::SerialError{host::SerialFault::io_error, 5, "x"});
         },
         57},
        {"hang-up", [](auto& m) { m.hang_up(); }, 57},
    };
    for (const Case& c : cases) {
        // The fault is put on the port opened last, so the port has to be opened before it, and
        // each case starts on a new opening.
        ASSERT_FALSE(session.open("1", "9600"));
        c.fault(port());
        // A whole reply is ready in every case, so a failure can come only from the fault and not
        // from silence.
        peer.answer(status());
        const Result r = session.exchange('1', '1', "");
        EXPECT_EQ(r.failure.number, c.number) << c.what;
        // Holds in both directions: serial_error comes with a number and a reason, and without a
        // number there is neither.
        EXPECT_EQ(r.outcome == Outcome::serial_error, c.number != 0) << c.what;
        EXPECT_EQ(!r.failure.reason.empty(), c.number != 0) << c.what;
        EXPECT_FALSE(session.busy()) << c.what;
    }
}

TEST_F(SessionTest, OpeningFailuresAndThePortThatComesBack) {
    struct Case {
        std::string port, rate;
        host::SerialFault fault;
        int number;
    };
    // The first two rows fail on the setting itself while the opener would succeed; the others
    // take their number from the fault the opener reports.
    for (const Case& c : std::vector<Case>{{"3", "9600", host::SerialFault::none, 64},
                                           {"1", "19200", host::SerialFault::none, 64},
                                           {"2", "9600", host::SerialFault::no_device, 68},
                                           {"2", "9600", host::SerialFault::not_a_tty, 68},
                                           {"2", "9600", host::SerialFault::busy, 55},
                                           {"2", "9600", host::SerialFault::permission, 70},
                                           {"2", "9600", host::SerialFault::bad_setting, 64},
                                           {"2", "9600", host::SerialFault::io_error, 57}}) {
        if (c.fault != host::SerialFault::none)
            opener.fail_with(host::SerialError{c.fault, 13, "/dev/test-port2"});
        EXPECT_EQ(session.open(c.port, c.rate).number, c.number) << c.port << " " << c.rate;
        EXPECT_FALSE(session.is_open());
        ASSERT_TRUE(session.open_failure());
        EXPECT_EQ(session.open_failure()->number, c.number);
        // The next exchange tries the port again, and still failing, writes nothing.
        const int opens = opener.opens();
        EXPECT_EQ(session.exchange('1', '1', "").failure.number, c.number);
        // A port or rate that is refused never gets as far as the opener, so the count stays; the
        // other failures cost one new attempt for each exchange.
        EXPECT_EQ(opener.opens(), opens + (c.fault == host::SerialFault::none ? 0 : 1));
        opener.succeed();
    }
    // Back again: the same port, opened by the next exchange.
    opener.fail_with(host::SerialError{host::SerialFault::no_device, 2, "/dev/test-port2"});
    // The failed open still keeps port 2 and 4800, and the next exchange opens exactly these
    // without being told again.
    EXPECT_TRUE(session.open("2", "4800"));
    opener.succeed();
    peer.answer(status());
    EXPECT_TRUE(session.exchange('1', '1', ""));
    EXPECT_EQ(opener.last_port(), 2);
    EXPECT_EQ(opener.last_baud(), 4800);
    EXPECT_FALSE(session.open_failure());

    // A port closed on purpose is not opened behind the caller's back.
    session.close();
    // After close() the exchange fails with 68, the number of a missing device, although the
    // opener would succeed.
    EXPECT_EQ(session.exchange('1', '1', "").failure.number, 68);
    EXPECT_FALSE(session.is_open());
}

}  // namespace
}  // namespace session
