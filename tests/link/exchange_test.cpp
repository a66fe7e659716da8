// The exchange: the frame written, the pause, the reply lengths, the 3 s time-out, the three
// pop-ups of a controller failure, and the keyboard emptied afterwards.
#include <gtest/gtest.h>

#include "link_fixture.h"

namespace panel {
namespace {

using testing::Bytes;
using testing::LinkTest;
using testing::Status;
using testing::status_reply;
using ExchangeTest = LinkTest;

// Address "1" is byte 49 (0x31). The frame is 0x02, address, command code, 0x03 and a checksum,
// the exclusive or of all bytes before it: 02^31^31^03 = 01.
TEST_F(ExchangeTest, QueryAtAddress49WritesTheFiveFrameBytesAndNothingElse) {
    port().clear_written();
    peer.answer(status_reply(Status{}));
    link.send_command("1", protocol::query());
    EXPECT_EQ(port().written(), (Bytes{0x02, 0x31, 0x31, 0x03, 0x01}));
    EXPECT_TRUE(st.controller_online);
}

TEST_F(ExchangeTest, FramesOfTheCommandsThePanelSends) {
    struct Case {
        std::string address;
        protocol::Command command;
        Bytes frame;
    };
    using enum protocol::JogDirection;
    // Data stands between the command code and 0x03. The jog carries U, S and the 500 padded to
    // four digits; its checksum comes to 0x00, which is sent like any other value.
    const std::vector<Case> cases = {
        {"1", protocol::query_name(1), {0x02, 0x31, 0x35, 0x30, 0x31, 0x03, 0x04}},
        {"1",
         protocol::jog(up, protocol::JogSpeed::slow, 500),
         {0x02, 0x31, 0x33, 0x55, 0x53, 0x30, 0x35, 0x30, 0x30, 0x03, 0x00}},
        {"1",
         protocol::reset_drive(protocol::DriveAxis::azimuth),
         {0x02, 0x31, 0x36, 0x52, 0x41, 0x03, 0x15}},
        {"1",
         protocol::polarizer(protocol::PolarizerMove::h),
         {0x02, 0x31, 0x34, 0x48, 0x03, 0x4C}},
        {"o", protocol::query(), {0x02, 0x6F, 0x31, 0x03, 0x5F}},
    };
    for (const Case& c : cases) {
        port().clear_written();
        // Forty bytes are enough for the longest reply, 38, so each exchange succeeds and no
        // pop-up waits for a key.
        peer.answer(Bytes(40, 'x'));
        link.send_command(c.address, c.command);
        EXPECT_EQ(port().written(), c.frame) << c.command.code << " " << c.command.data;
    }
}

// Each code waits for its reply length plus the checksum: one byte less is a failure.
TEST_F(ExchangeTest, ReplyLengthsByCommandCode) {
    struct Case {
        std::string code;
        std::size_t length;  // checksum included
    };
    const std::vector<Case> cases = {{"0", 11}, {"1", 38}, {"2", 38}, {"3", 38},
                                     {"4", 38}, {"5", 19}, {"6", 38}, {"7", 1}};
    for (const Case& c : cases) {
        peer.answer(Bytes(c.length, 'a'));
        link.send_command("1", {c.code[0], ""});
        EXPECT_TRUE(st.controller_online) << c.code;
        // A success drops the checksum from the stored reply, while a failure keeps everything.
        // Both checks therefore expect length - 1 bytes, for example 37 of 38 here and all 37 that
        // came below.
        EXPECT_EQ(st.reply, std::string(c.length - 1, 'a')) << c.code;
        // One byte less than a single byte would be no reply at all, which is tested among the
        // failures.
        if (c.length == 1) continue;
        peer.answer(Bytes(c.length - 1, 'a'));
        // Lined up before the exchange, because the pop-up of the failure holds send_command()
        // until Enter is pressed.
        op.enter();
        link.send_command("1", {c.code[0], ""});
        EXPECT_FALSE(st.controller_online) << c.code;
        EXPECT_EQ(st.reply, std::string(c.length - 1, 'a')) << c.code;
    }
}

// The status reply has 38 bytes, so 40 arrive and 39 are kept. Only the "+" goes; the reply's own
// checksum and the "*" stay in the text.
TEST_F(ExchangeTest, ALongerReplyIsASuccessAndKeepsAllButItsLastByte) {
    Bytes forty = status_reply(Status{});
    forty.push_back('*');
    forty.push_back('+');
    peer.answer(forty);
    link.send_command("1", protocol::query());
    EXPECT_TRUE(st.controller_online);
    ASSERT_EQ(st.reply.size(), 39u);
    EXPECT_EQ(st.reply, std::string(forty.begin(), forty.begin() + 39));
}

TEST_F(ExchangeTest, TheLastByteAt2Point9SecondsAfterThePauseIsInTime) {
    at_tick_boundary();
    const Bytes r = status_reply(Status{});
    peer.answer(Bytes(r.begin(), r.end() - 1));
    // The time-out runs from the end of the pause, not from the call: starting at tick 182, the
    // pause ends at tick 186. The last byte is therefore placed relative to that moment.
    peer.send_at(tick_186_us + 2'900'000, {r.back()});
    link.send_command("1", protocol::query());
    EXPECT_TRUE(st.controller_online);
    EXPECT_EQ(st.reply.size(), 37u);
    EXPECT_EQ(p.clock.now_us(), tick_186_us + 2'900'000);  // back as soon as it came
    EXPECT_TRUE(op.seen.empty());                          // no pop-up
}

TEST_F(ExchangeTest, AReplyThatStopsOneByteShortTimesOutJustAfterThreeSeconds) {
    at_tick_boundary();
    const Bytes r = status_reply(Status{});
    peer.answer(Bytes(r.begin(), r.end() - 1));
    std::int64_t popup_at = 0;
    // Looks at the screen before each wait of the pump and notes the first time the pop-up is
    // there, which must be within 1 ms after the 3 s.
    p.pump.set_before_wait([&] {
        if (popup_at == 0 && p.screen.text(16, 46, 6) == "ERROR:") popup_at = p.clock.now_us();
    });
    op.enter();
    link.send_command("1", protocol::query());
    EXPECT_FALSE(st.controller_online);
    EXPECT_EQ(st.reply, std::string(r.begin(), r.end() - 1));  // untrimmed
    EXPECT_GT(popup_at, tick_186_us + 3'000'000);
    EXPECT_LE(popup_at, tick_186_us + 3'001'000);
    ASSERT_EQ(op.seen.size(), 1u);
    EXPECT_EQ(text(op.seen[0].screen, 16, 46, 23), "ERROR:MX8K Comm Failure");
}

// The pause counts four changes of the tick count; the first may come at once.
TEST_F(ExchangeTest, ThePauseEndsWhenTheTickCountHasChangedFourTimes) {
    // Every 10 s is a tick boundary (182 ticks).
    std::int64_t boundary = tick_182_us;
    // Microseconds into a tick of about 54,945. From 0 the pause lasts four whole ticks, about
    // 219,780; from 54,944 the first change is almost immediate and it lasts about 164,836.
    for (std::int64_t into_tick : {0, 1, 27'000, 54'944}) {
        p.clock.set_us(boundary + into_tick);
        // Ten seconds is far longer than one exchange here, so the clock is never set back.
        boundary += 10'000'000;
        const std::int64_t start_ticks = p.clock.ticks();
        peer.answer(status_reply(Status{}));  // waiting already when the pause ends
        link.send_command("1", protocol::query());
        const std::int64_t end = p.clock.now_us();
        // A second clock set to the end shows the tick count there; one microsecond earlier it
        // must still be one lower, so the call returned exactly at the fourth change.
        host::FakeClock probe(end);
        EXPECT_EQ(probe.ticks(), start_ticks + 4) << into_tick;
        probe = host::FakeClock(end - 1);
        EXPECT_EQ(probe.ticks(), start_ticks + 3) << into_tick;
    }
}

// `popup` is the text after "ERROR:". `offline` tells whether the failure also changes the
// controller's shown state.
struct FailureCase {
    const char* what;
    Bytes reply;
    const char* popup;
    bool offline;
};

class ControllerFailureTest : public LinkTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ControllerFailureTest, ShortRepliesFailWithTheirPopup) {
    const FailureCase& c = GetParam();
    peer.answer(c.reply);
    // The operator's keys are given in advance, and op.seen gets the screen as it stood at each of
    // them.
    op.press(host::key_for_char('x')).enter();
    link.send_command("1", protocol::query());

    EXPECT_FALSE(st.controller_online);
    EXPECT_EQ(st.reply, std::string(c.reply.begin(), c.reply.end()));
    ASSERT_EQ(op.seen.size(), 2u);  // "x" did not close the pop-up; Enter did
    for (const auto& seen : op.seen) {
        const std::string line = "ERROR:" + std::string(c.popup);
        EXPECT_EQ(text(seen.screen, 16, 46, static_cast<int>(line.size())), line);
        EXPECT_TRUE(attrs_are(seen.screen, 16, 45, 31, 0xF4));
        EXPECT_EQ(text(seen.screen, 17, 46, 23), "Press ENTER to Continue");
        EXPECT_TRUE(attrs_are(seen.screen, 17, 46, 23, 0x70));
    }
    // One beep for the pop-up, none for the key that was refused.
    EXPECT_EQ(p.speaker.beeps, 1);
    EXPECT_EQ(text(16, 46, 26), std::string(26, ' '));
    EXPECT_EQ(text(17, 46, 23), std::string(23, ' '));
    // Two separate notions: controller_online is false after each of these failures, but
    // controller_state changes only in the offline cases.
    EXPECT_EQ(st.controller_state, c.offline ? "OFFLINE" : "ON LINE");
    EXPECT_EQ(text(16, 19, 7), c.offline ? "OFFLINE" : "       ");
}

// A fourth byte of 0x46 ("F") means offline and wins over a NAK (0x15) in the first byte. A short
// reply with neither, or with fewer than four bytes and no NAK, is the general failure.
INSTANTIATE_TEST_SUITE_P(
    Replies, ControllerFailureTest,
    ::testing::Values(
        FailureCase{"Nothing", {}, "MX8K Comm Failure", false},
        FailureCase{"Offline", {0x02, 0x31, 0x31, 0x46}, "MX8K OFFLINE", true},
        FailureCase{"NakFirst", {0x15, 0x31, 0x31, 0x03, 0x16}, "NAK Received", false},
        FailureCase{"NakFirstAndFFourth", {0x15, 0x31, 0x31, 0x46}, "MX8K OFFLINE", true},
        FailureCase{"ThreeBytes", {0x02, 0x31, 0x31}, "MX8K Comm Failure", false}),
    [](const auto& info) { return std::string(info.param.what); });

// The first byte is looked at for a NAK only when the reply is too short; length alone decides
// success.
TEST_F(ExchangeTest, AFullLengthReplyStartingWithNakIsASuccess) {
    Bytes r = status_reply(Status{});
    r[0] = protocol::nak;
    peer.answer(r);
    link.send_command("1", protocol::query());
    EXPECT_TRUE(st.controller_online);
    EXPECT_EQ(st.reply.front(), '\x15');  // kept as it came
    EXPECT_EQ(p.speaker.beeps, 0);
}

// A good reply sets controller_online again but leaves controller_state and its text on the screen
// alone.
TEST_F(ExchangeTest, OfflineStaysShownWhileLaterExchangesSucceed) {
    peer.answer({0x02, 0x31, 0x31, 0x46});
    op.enter();
    link.send_command("1", protocol::query());
    peer.answer(status_reply(Status{}));
    link.poll_status();
    EXPECT_TRUE(st.controller_online);
    EXPECT_EQ(st.controller_state, "OFFLINE");
    EXPECT_EQ(text(16, 19, 7), "OFFLINE");
}

TEST_F(ExchangeTest, KeysPressedDuringTheExchangeAreGoneAfterIt) {
    for (bool answered : {true, false}) {
        const std::int64_t t = p.clock.now_us();
        if (answered)
            peer.answer(status_reply(Status{}), 1'000'000);
        else
            peer.silence();
        // The pause is over after at most 0.22 s, so this key falls within it and the next two in
        // the wait for the reply.
        p.keys.press_at(t + 100'000, host::key_for_char('a'));  // during the pause
        p.keys.press_at(t + 900'000, host::keys::up);           // during the wait
        p.keys.press_at(t + 990'000, host::key_for_char('b'));
        // Without an answer the time-out brings up the pop-up, which needs its own Enter; the keys
        // typed earlier do not close it.
        if (!answered) op.enter();
        link.send_command("1", protocol::query());
        EXPECT_EQ(p.keyboard.queued(), 0u) << answered;
        EXPECT_EQ(st.controller_online, answered);
    }
}

// Bytes that come after a reply (or a reply that came after its time-out) are not read as
// the start of the next answer.
TEST_F(ExchangeTest, BytesLeftFromBeforeTheFrameAreNotTakenAsItsReply) {
    peer.silence();
    op.enter();
    link.send_command("1", protocol::query());
    ASSERT_FALSE(st.controller_online);
    // Arrives half a second after the first exchange has given up; the sleep lets it come in
    // before the next frame is written.
    peer.send_at(p.clock.now_us() + 500'000, status_reply(Status{.name = "LATE REPLY"}));
    p.pump.sleep_ms(1000);
    peer.answer(status_reply(Status{.name = "RIGHT ONE "}));
    link.send_command("1", protocol::query());
    EXPECT_TRUE(st.controller_online);
    // The late reply is complete and valid, so only the name shows which of the two was taken.
    // Names fill ten characters, hence the trailing blank.
    EXPECT_EQ(protocol::decode_status(st.reply)->name, "RIGHT ONE ");
}

}  // namespace
}  // namespace panel
