// A recording answering in the controller's place: the recorded bytes at the recorded delay,
// scaled; nothing where nothing came; short answers as soon as the line carried them; repeats
// of the last frame as a faster or slower poll; anything else a divergence that says what was
// wanted and what came, with the recording's line.
#include <gtest/gtest.h>

#include <string>

#include "session/trace_reader.h"
#include "sim/replay.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes query{0x02, 0x31, 0x31, 0x03, 0x01};
const Bytes jog{0x02, 0x31, 0x33, 0x45, 0x46, 0x30, 0x35, 0x30, 0x30, 0x03, 0x46};

sim::Replay replay_of(const std::string& text, double speed = 1.0) {
    auto r = session::read_trace(text);
    EXPECT_TRUE(r.record) << r.error.line << ": " << r.error.what;
    return sim::Replay(r.record ? std::move(*r.record) : session::TraceRecord{}, speed);
}

// 38 bytes of a status reply, as the hex of a trace.
std::string status_hex() {
    std::string s = "02 31 31";
    for (int i = 3; i < 36; ++i) s += " 30";
    return s + " 03 01";
}

const std::string trace =
    "MX8K-TRACE 1\n"
    "0 OPEN port 1 at 2400\n"
    "1000 TX (5) 02 31 31 03 01\n"
    "1170 RX (38) " +
    status_hex() +
    "\n"
    "2000 TX (11) 02 31 33 45 46 30 35 30 30 03 46\n"
    "3000 RX (0)\n"
    "3100 TX (5) 02 31 31 03 01\n"
    "4100 RX (3) 02 31 31\n"
    "4200 DROP (4) 2A FF 00 2A\n"
    "4200 TX (5) 02 31 31 03 01\n"
    "5200 RX (5) 15 31 31 03 16\n";

TEST(ReplayTest, EachFrameGetsWhatFollowedItAtTheRecordedDelayScaled) {
    struct Case {
        double speed;
        std::int64_t due_us;
    };
    for (const Case c : {Case{1.0, 170'000}, Case{2.0, 340'000}, Case{0.0, 0}}) {
        sim::Replay r = replay_of(trace, c.speed);
        EXPECT_TRUE(r.feed(query, 1'000'000).empty());
        ASSERT_TRUE(r.next_due()) << c.speed;
        EXPECT_EQ(*r.next_due(), 1'000'000 + c.due_us) << c.speed;
        EXPECT_TRUE(r.take_output(*r.next_due() - 1).empty() || c.due_us == 0);
        EXPECT_EQ(r.take_output(*r.next_due()).size(), 38u);
        EXPECT_FALSE(r.next_due());
    }
}

TEST(ReplayTest, SilenceShortAnswersNoiseAndNakComeAsRecorded) {
    sim::Replay r = replay_of(trace);
    r.feed(query, 0);
    r.take_output(1'000'000);
    // The jog was never answered: nothing comes, however long one waits.
    r.feed(jog, 1'000'000);
    EXPECT_FALSE(r.next_due());
    EXPECT_TRUE(r.take_output(60'000'000).empty());
    // Three bytes of 38: the program waited for the rest until its time-out, but they had come
    // at once (5 ms and 3 bytes of 4.17 ms at 2400 bit/s), then the noise it dropped.
    r.feed(query, 2'000'000);
    ASSERT_TRUE(r.next_due());
    EXPECT_EQ(*r.next_due(), 2'000'000 + 5'000 + 3 * 4'166);
    EXPECT_EQ(r.take_output(2'100'000), (Bytes{0x02, 0x31, 0x31}));
    // The noise it dropped before its next frame: after it had given up, before that frame.
    EXPECT_EQ(*r.next_due(), 2'000'000 + (1000'000 + 1100'000) / 2);
    EXPECT_EQ(r.take_output(3'050'000), (Bytes{0x2A, 0xFF, 0x00, 0x2A}));
    // The NAK was logged when the program gave up waiting for 38 bytes; it had come at once.
    r.feed(query, 3'100'000);
    ASSERT_TRUE(r.next_due());
    EXPECT_EQ(*r.next_due(), 3'100'000 + 5'000 + 5 * 4'166);
    EXPECT_EQ(r.take_output(3'200'000), (Bytes{0x15, 0x31, 0x31, 0x03, 0x16}));
    EXPECT_EQ(r.answered(), 4u);
    EXPECT_FALSE(r.divergence());
}

TEST(ReplayTest, AFasterPollIsAnsweredAgainAndASlowerOneSkipsItsRepeats) {
    const std::string polls =
        "0 TX (5) 02 31 31 03 01\n10 RX (2) 41 41\n"
        "20 TX (5) 02 31 31 03 01\n30 RX (2) 42 42\n"
        "40 TX (5) 02 31 31 03 01\n50 RX (2) 43 43\n"
        "60 TX (11) 02 31 33 45 46 30 35 30 30 03 46\n70 RX (2) 44 44\n";
    sim::Replay fast = replay_of(polls, 0);
    for (const char* want : {"AA", "BB", "CC", "CC", "CC"}) {
        fast.feed(query, 0);
        const Bytes out = fast.take_output(0);
        EXPECT_EQ(std::string(out.begin(), out.end()), want);
    }
    fast.feed(jog, 0);
    EXPECT_EQ(fast.take_output(0), (Bytes{0x44, 0x44}));

    sim::Replay slow = replay_of(polls, 0);
    slow.feed(query, 0);
    slow.take_output(0);
    slow.feed(jog, 0);
    EXPECT_EQ(slow.take_output(0), (Bytes{0x44, 0x44}));
    EXPECT_FALSE(slow.divergence());
    EXPECT_EQ(slow.answered(), 4u);
}

// Two programs on one line (the panel on the daemon's frame port): the daemon's polls fall
// between the panel's frames as the moment has it.
TEST(ReplayTest, QueriesBesideTheRecordedOnesAreAnsweredAsLastRecorded) {
    const Bytes query_name{0x02, 0x31, 0x35, 0x30, 0x31, 0x03, 0x04};
    const std::string beside =
        "0 TX (5) 02 31 31 03 01\n10 RX (2) 41 41\n"
        "20 TX (7) 02 31 35 30 31 03 04\n30 RX (2) 42 42\n"
        "40 TX (5) 02 31 31 03 01\n50 RX (2) 43 43\n"
        "60 TX (11) 02 31 33 45 46 30 35 30 30 03 46\n70 RX (2) 44 44\n"
        "80 TX (5) 02 31 31 03 01\n90 RX (2) 45 45\n";
    sim::Replay r = replay_of(beside, 0);
    auto answer = [&](const Bytes& frame) {
        r.feed(frame, 0);
        const Bytes out = r.take_output(0);
        return std::string(out.begin(), out.end());
    };
    // The query recorded first is not made: a query name skips it, though it is a query too.
    EXPECT_EQ(answer(query_name), "BB");
    // The query recorded next is not made either: the jog skips it.
    EXPECT_EQ(answer(jog), "DD");
    // A query name more, after the jog: its last recorded answer; the recording stays put.
    EXPECT_EQ(answer(query_name), "BB");
    EXPECT_EQ(answer(query), "EE");
    EXPECT_EQ(r.answered(), 5u);
    EXPECT_FALSE(r.divergence());
    // A jog is no query: one the recording does not have next diverges.
    r.feed(jog, 0);
    EXPECT_TRUE(r.divergence());
}

TEST(ReplayTest, AnotherFrameIsADivergenceThatSaysWhatWasWanted) {
    sim::Replay r = replay_of(trace, 0);
    r.feed(query, 0);
    Bytes both = query;
    both.insert(both.end(), jog.begin(), jog.end());
    // The query comes again (as a repeat it is answered), then the jog: fine so far.
    EXPECT_TRUE(r.feed(both, 0).empty());
    // The recording wants a query now, not a Query_Id.
    const Bytes query_id{0x02, 0x31, 0x30, 0x03, 0x00};
    const Bytes rest = r.feed(query_id, 0);
    EXPECT_EQ(rest, query_id);
    ASSERT_TRUE(r.divergence());
    EXPECT_EQ(r.divergence()->message(),
              "frame 3 (trace line 7): expected 02 31 31 03 01 (Query), got 02 31 30 03 00 "
              "(Query_Id)");
    // Nothing more is answered, nor what was on its way.
    EXPECT_EQ(r.feed(query, 0), query);
    EXPECT_TRUE(r.take_output(10'000'000).empty());
}

TEST(ReplayTest, AFrameAfterTheRecordingsEndIsADivergenceToo) {
    sim::Replay r = replay_of("0 TX (5) 02 31 31 03 01\n10 RX (2) 41 41\n", 0);
    r.feed(query, 0);
    r.feed(jog, 0);
    ASSERT_TRUE(r.divergence());
    EXPECT_EQ(r.divergence()->message(),
              "frame 2: the recording has no more frames, got 02 31 33 45 46 30 35 30 30 03 46 "
              "(Jog)");
}

TEST(ReplayTest, TheSimulatorsLogReplaysWithTheLineTimeAdded) {
    sim::Replay r = replay_of("100 RX 02 31 31 03 01\n105 TX 15 31 31 03 16\n");
    r.feed(query, 0);
    ASSERT_TRUE(r.next_due());
    EXPECT_EQ(*r.next_due(), 5'000 + 5 * 4'166);
    EXPECT_EQ(r.take_output(*r.next_due()).size(), 5u);
}

TEST(ReplayTest, AClientThatGoesTakesItsAnswersWithIt) {
    sim::Replay r = replay_of(trace);
    r.feed(query, 0);
    r.reset_line();
    EXPECT_FALSE(r.next_due());
    EXPECT_EQ(r.answered(), 1u);
}

TEST(ReplayTest, TheLineGoesAwayWhereTheRecordingsDidAndOnlyThere) {
    sim::Replay r = replay_of(
        "MX8K-TRACE 1\n"
        "1000 TX (5) 02 31 31 03 01\n"
        "1100 RX (3) 02 31 31\n"
        "1300 DISCONNECT the server closed the connection\n"
        "2000 CONNECT 127.0.0.1:4001 at 2400 bit/s\n"
        "2100 TX (5) 02 31 31 03 01\n"
        "2260 RX (5) 15 31 31 03 16\n");
    r.feed(query, 0);
    ASSERT_TRUE(r.next_due());
    EXPECT_EQ(r.take_output(*r.next_due()).size(), 3u);
    EXPECT_FALSE(r.take_line_lost());
    ASSERT_TRUE(r.next_due());
    EXPECT_EQ(*r.next_due(), 300'000);
    EXPECT_TRUE(r.take_output(299'999).empty());
    EXPECT_FALSE(r.take_line_lost());
    EXPECT_TRUE(r.take_output(300'000).empty());
    EXPECT_TRUE(r.take_line_lost());
    EXPECT_FALSE(r.take_line_lost());
    // The next connection asks the same again: the recording's next answer, and the line stays.
    r.reset_line();
    r.feed(query, 1'000'000);
    ASSERT_TRUE(r.next_due());
    EXPECT_EQ(r.take_output(*r.next_due()), (Bytes{0x15, 0x31, 0x31, 0x03, 0x16}));
    EXPECT_EQ(r.answered(), 2u);
    r.feed(query, 2'000'000);
    r.take_output(10'000'000);
    EXPECT_FALSE(r.take_line_lost());
    EXPECT_FALSE(r.divergence());
}

// A pulled adapter: the line goes where the recording's device hung up, and stays away for
// as long as the recording's did (scaled), until the program could open it again.
TEST(ReplayTest, APulledAdapterStaysAwayAsLongAsTheRecordingsDid) {
    for (const double speed : {1.0, 2.0, 0.0}) {
        sim::Replay r = replay_of(
            "MX8K-TRACE 1\n"
            "0 OPEN port 1 at 2400\n"
            "1000 TX (5) 02 31 31 03 01\n"
            "1100 RX (5) 15 31 31 03 16\n"
            "1500 ERROR 57 /srv/station/com1 hung up (the device went away): EIO\n"
            "1500 CLOSE\n"
            "2000 ERROR 68 cannot open /srv/station/com1: No such file or directory\n"
            "4000 OPEN port 1 at 2400\n"
            "4100 TX (5) 02 31 31 03 01\n",
            speed);
        r.feed(query, 0);
        EXPECT_EQ(r.take_output(10'000'000).size(), 5u) << speed;
        // Gone at 1300 (between the answer and the error), back at 3000.
        EXPECT_EQ(r.take_line_lost(), std::optional<std::int64_t>(1'700'000 * speed)) << speed;
        EXPECT_FALSE(r.take_line_lost()) << speed;
    }
}

}  // namespace
