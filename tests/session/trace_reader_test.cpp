// Reading a recorded line back: a program's trace and the simulator's log give the same
// exchanges; a bad line is named by its number; a trace of the unnumbered format still reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "session/trace_reader.h"

using session::read_trace;
using session::TraceBytes;
using session::TraceKind;

namespace {

// Hands short literal logs to read_trace and compares the record, or the error, that comes back. A
// record holds exchanges: a frame that was sent, the replies after it and, where the log tells of
// it, when the line was lost and came back. Reply and loss times count from the frame, so the
// expected values are differences of the times in the text. Where the log only brackets a moment,
// its midpoint is expected.
const char* const program_trace =
    "MX8K-TRACE 1\n"
    "100 START 2027-01-01 10:00:00\n"
    "100 OPEN port 1 at 2400\n"
    "200 TX (5) 02 31 31 03 01\n"
    "360 RX (5) 15 31 31 03 16\n"
    "400 CONNECT dish:4001\n"
    "1400 DROP (2) 2A 2A\n"
    "1400 TX (5) 02 31 31 03 01\n"
    "2400 RX (0)\n"
    "2500 ERROR 66 no answer\n";

TEST(TraceReaderTest, AProgramsTraceGivesItsFramesAndWhatCameAfterEach) {
    const auto r = read_trace(program_trace);
    ASSERT_TRUE(r.record) << r.error.line << ": " << r.error.what;
    EXPECT_EQ(r.record->kind, TraceKind::program);
    EXPECT_EQ(r.record->version, 1);
    EXPECT_EQ(r.record->baud, 2400);
    const auto& ex = r.record->exchanges;
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].frame, (TraceBytes{0x02, 0x31, 0x31, 0x03, 0x01}));
    EXPECT_EQ(ex[0].line, 4);
    ASSERT_EQ(ex[0].replies.size(), 2u);
    EXPECT_EQ(ex[0].replies[0].after_ms, 160);
    EXPECT_EQ(ex[0].replies[0].bytes.size(), 5u);
    // Bytes dropped before the next frame had come after the answer, and before that frame.
    EXPECT_EQ(ex[0].replies[1].bytes, (TraceBytes{0x2A, 0x2A}));
    // The log tells of the drop at 1400, when the next frame goes out, 1200 ms after this one; the
    // last reply stood at 160, so the bytes are placed halfway, at 680 ms.
    EXPECT_EQ(ex[0].replies[1].after_ms, (160 + 1200) / 2);
    EXPECT_EQ(ex[0].replies[1].line, 7);
    // A reply that never came: nothing to send.
    EXPECT_TRUE(ex[1].replies.empty());
}

TEST(TraceReaderTest, TheSimulatorsLogGivesTheSameExchanges) {
    // A frame in two pieces, a reply, noise before the next frame.
    const auto r = read_trace(
        "10 RX 02 31\n"
        "12 RX 31 03 01\n"
        "17 TX 15 31 31 03 16\n"
        "500 RX FF 02 31 31 03 01\n");
    ASSERT_TRUE(r.record) << r.error.line << ": " << r.error.what;
    EXPECT_EQ(r.record->kind, TraceKind::simulator);
    EXPECT_EQ(r.record->version, 0);
    // Seen from the simulator the directions are swapped: RX lines carry the program's frames and
    // TX lines the replies.
    const auto& ex = r.record->exchanges;
    ASSERT_EQ(ex.size(), 2u);
    EXPECT_EQ(ex[0].frame, (TraceBytes{0x02, 0x31, 0x31, 0x03, 0x01}));
    EXPECT_EQ(ex[0].line, 2);
    ASSERT_EQ(ex[0].replies.size(), 1u);
    EXPECT_EQ(ex[0].replies[0].after_ms, 5);
    EXPECT_EQ(ex[1].frame, ex[0].frame);
    EXPECT_EQ(ex[1].at_ms, 500);
}

TEST(TraceReaderTest, ANetworkPortThatClosedIsTheLineLostAfterTheLastFrame) {
    const auto r = read_trace(
        "MX8K-TRACE 1\n"
        "50 DISCONNECT before any frame\n"
        "100 TX (5) 02 31 31 03 01\n"
        "300 RX (0)\n"
        "340 DISCONNECT 127.0.0.1:4001: the server closed the connection\n"
        "360 DISCONNECT a second time\n"
        "900 CONNECT 127.0.0.1:4001 at 2400 bit/s\n"
        "1000 TX (5) 02 31 31 03 01\n"
        "1160 RX (5) 15 31 31 03 16\n");
    ASSERT_TRUE(r.record) << r.error.line << ": " << r.error.what;
    const auto& ex = r.record->exchanges;
    ASSERT_EQ(ex.size(), 2u);
    ASSERT_TRUE(ex[0].line_lost_after_ms);
    // 340 - 100 = 240, from the first DISCONNECT after the frame. The one at 50 has no frame to
    // belong to, and the one at 360 does not move the time.
    EXPECT_EQ(*ex[0].line_lost_after_ms, 240);
    EXPECT_EQ(ex[0].line_lost_line, 5);
    EXPECT_FALSE(ex[1].line_lost_after_ms);
    ASSERT_EQ(ex[1].replies.size(), 1u);
}

// A device that hung up (a pulled adapter) is told by the program's error when it next looks at
// the port: the line went between the last bytes it had and then, and was back between the last
// open that failed and the one that worked. Other errors lose nothing.
TEST(TraceReaderTest, ADeviceThatHungUpIsTheLineLostUntilItOpensAgain) {
    struct Case {
        const char* name;
        std::string lines;  // after "100 TX" of a query
        // The loss counts from the frame at 100, the return counts from the loss.
        std::optional<std::int64_t> lost_after, back_after;
    };
    // No time in front, so that a case can put its own there. The overrun below has the same
    // number 57, so the number alone does not tell a hang-up.
    const std::string hung_up = "ERROR 57 /srv/station/com1 hung up (the device went away): EIO\n";
    const std::string no_device = "ERROR 68 cannot open /srv/station/com1: No such file\n";
    // First case: last bytes at 300, error at 700, so the line went at 500, 400 ms after the
    // frame. The last failed open at 1200 and the good one at 3200 put the return at 2200, 1700 ms
    // after the loss. With no failed open, as in the second case, the error's own time of 500 is
    // the lower bound: 550 - 300 = 250.
    for (const Case& c : std::vector<Case>{
             {"answered, then gone",
              "300 RX (5) 15 31 31 03 16\n700 " + hung_up + "700 CLOSE\n" + "900 " + no_device +
                  "1200 " + no_device + "3200 OPEN port 1 at 2400\n",
              (300 + 700) / 2 - 100, (1200 + 3200) / 2 - 500},
             {"gone while it waited", "500 " + hung_up + "600 OPEN port 1 at 2400\n", 200,
              (500 + 600) / 2 - 300},
             // Nothing came: it went between the frame and the error.
             {"never back", "300 RX (0)\n700 " + hung_up + "900 " + no_device, 300, std::nullopt},
             {"an overrun",
              std::string("300 ERROR 57 overrun on the serial line\n400 CLOSE\n") +
                  "500 OPEN port 1 at 2400\n",
              std::nullopt, std::nullopt},
         }) {
        const auto r =
            read_trace("MX8K-TRACE 1\n0 OPEN port 1 at 2400\n100 TX (5) 02 31 31 03 01\n" +
                       c.lines + "5000 TX (5) 02 31 31 03 01\n");
        ASSERT_TRUE(r.record) << c.name << ": " << r.error.line << ": " << r.error.what;
        const auto& ex = r.record->exchanges;
        ASSERT_EQ(ex.size(), 2u) << c.name;
        EXPECT_EQ(ex[0].line_lost_after_ms, c.lost_after) << c.name;
        EXPECT_EQ(ex[0].line_back_after_ms, c.back_after) << c.name;
        if (c.lost_after) {  // the error's line
            const std::size_t at = c.lines.find(hung_up);
            EXPECT_EQ(ex[0].line_lost_line,
                      4 + std::count(c.lines.begin(), c.lines.begin() + at, '\n'))
                << c.name;
        }
        EXPECT_FALSE(ex[1].line_lost_after_ms) << c.name;
    }
}

TEST(TraceReaderTest, ATraceWithoutAVersionLineIsOfVersionZero) {
    const auto r = read_trace("5 START x\n6 TX (5) 02 31 31 03 01\r\n");
    ASSERT_TRUE(r.record) << r.error.what;
    EXPECT_EQ(r.record->version, 0);
    EXPECT_EQ(r.record->exchanges.size(), 1u);
}

TEST(TraceReaderTest, BadLinesAreNamedByTheirNumber) {
    struct Case {
        const char* text;
        int line;
        const char* what;
    };
    const Case cases[] = {
        {"MX8K-TRACE 2\n", 1, "version 2"},
        {"MX8K-TRACE one\n", 1, "a version line"},
        {"1 TX (5) 02 31 31 03 01\nhello\n", 2, "expected milliseconds"},
        {"1 TX (5) 02 31 31 03\n", 1, "the count says 5 bytes, the line has 4"},
        {"1 TX (5 02 31 31 03 01\n", 1, "byte count"},
        {"1 TX (2) 02 3G\n", 1, "in hex"},
        {"1 TX (2) 0231\n", 1, "in hex"},
        {"1 RX 02 31\n2 TX (1) 02\n", 2, "in one file"},
        {"\n\n3 RX\n", 3, "in hex"},
        {"-4 TX (1) 02\n", 1, "expected milliseconds"},
        {"1 TX (0)\n", 1, "a frame of no bytes"},
        {"1 TX (1) 02\n3559755555555548809 RX (1) 02\n", 2, "a thousand years"},
    };
    for (const Case& c : cases) {
        const auto r = read_trace(c.text);
        EXPECT_FALSE(r.record) << c.text;
        EXPECT_EQ(r.error.line, c.line) << c.text;
        EXPECT_NE(r.error.what.find(c.what), std::string::npos) << c.text << r.error.what;
    }
}

TEST(TraceReaderTest, TooMuchIsRefusedWithoutReadingIt) {
    const std::string long_line(20000, '1');
    const auto r = read_trace(long_line + "\n");
    EXPECT_FALSE(r.record);
    EXPECT_EQ(r.error.line, 1);
    // One byte over the limit, and made of newlines so that the length of a line cannot be what
    // refuses it.
    const std::string huge(session::max_trace_bytes + 1, '\n');
    const auto big = read_trace(huge);
    EXPECT_FALSE(big.record);
    EXPECT_NE(big.error.what.find("cut it"), std::string::npos);
}

TEST(TraceReaderTest, CommandsAreNamedByTheirCode) {
    // The name comes from the third byte, the code; these frames have no ETX or checksum and are
    // named all the same.
    EXPECT_EQ(session::command_name(TraceBytes{0x02, 0x31, 0x32}), "Auto");
    EXPECT_EQ(session::command_name(TraceBytes{0x02, 0x31, 0x35}), "Query_Name");
    EXPECT_EQ(session::command_name(TraceBytes{0x02, 0x31, 0x39}), "unknown command \"9\"");
    EXPECT_EQ(session::command_name(TraceBytes{0x15, 0x31, 0x31}), "no frame");
}

}  // namespace
