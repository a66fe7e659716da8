// What a frame client's bytes may put on the line: whole, well-formed frames for the daemon's
// address, however the bytes are cut; read-only, the queries alone.
#include "rotd/frame_intake.h"

#include <gtest/gtest.h>

#include <string>

namespace rotd {
namespace {

// The default address is the one the intakes below are built with, so a frame is for the daemon
// unless a test names another, such as 50.
std::string frame(char code, std::string_view data = "", std::uint8_t address = 49) {
    const auto f = protocol::build_frame(address, code, data);
    return std::string(f.begin(), f.end());
}

// frames and refused run in parallel, one flag for each frame. Those let through become code and
// data joined: '3' with "WS0100" gives "3WS0100".
std::vector<std::string> codes_and_data(const Intake& in) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < in.frames.size(); ++i)
        if (!in.refused[i]) out.push_back(std::string(1, in.frames[i].code) + in.frames[i].data);
    return out;
}

TEST(FrameIntake, TakesWholeFramesHoweverTheBytesAreCutAndDropsTheRest) {
    // Noise, a good Query, a frame for another address, one cut short by a new STX, a good jog,
    // one with a wrong checksum, and a good Auto split by the network anywhere.
    std::string bad_sum = frame('1');
    // Flips one bit of the last byte, the checksum, and leaves the rest of the frame as it was.
    bad_sum.back() ^= 0x40;
    // The literals are split after \x02 because a hex escape takes in all the hex digits that
    // follow it. The '1' after the STX is the address, 49 in ASCII, and the '3' is the code.
    const std::string stream = "hello\r\n" + frame('1') + frame('1', "", 50) +
                               "\x02"
                               "13" +
                               frame('3', "WS0100") + bad_sum + frame('2', "HASTRA 1   ");
    for (const std::size_t piece : {stream.size(), std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(piece);
        FrameIntake intake(49, false);
        Intake all;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            // Each call returns only what its piece completed, so the results are gathered; an
            // unfinished frame waits inside the intake for the next piece.
            Intake in = intake.feed(std::string_view(stream).substr(at, piece));
            all.frames.insert(all.frames.end(), in.frames.begin(), in.frames.end());
            all.refused.insert(all.refused.end(), in.refused.begin(), in.refused.end());
            all.dropped.insert(all.dropped.end(), in.dropped.begin(), in.dropped.end());
            all.stray_bytes += in.stray_bytes;
        }
        EXPECT_EQ(codes_and_data(all), (std::vector<std::string>{"1", "3WS0100", "2HASTRA 1   "}));
        ASSERT_EQ(all.dropped.size(), 3u);
        EXPECT_NE(all.dropped[0].find("for address 50"), std::string::npos) << all.dropped[0];
        EXPECT_NE(all.dropped[1].find("cut short"), std::string::npos) << all.dropped[1];
        EXPECT_NE(all.dropped[2].find("checksum"), std::string::npos) << all.dropped[2];
        // "hello" with its line end is 7 bytes, and STX, '1', '3' are 3. Whole frames that were
        // dropped are not counted as stray.
        EXPECT_EQ(all.stray_bytes, 7u + 3u) << "the noise and the frame cut short";
    }
}

TEST(FrameIntake, AFrameLongerThanAnyCommandIsDroppedAndTheNextOneRead) {
    FrameIntake intake(49, false);
    const Intake in = intake.feed(
        "\x02"
        "12" +
        std::string(40, 'A') + frame('1'));
    EXPECT_EQ(codes_and_data(in), (std::vector<std::string>{"1"}));
    EXPECT_EQ(in.dropped.size(), 1u);
}

TEST(FrameIntake, ReadOnlyLetsOnlyTheQueriesThrough) {
    FrameIntake intake(49, true);
    const Intake in =
        intake.feed(frame('0') + frame('1') + frame('5', "07") + frame('2', "HASTRA 1   ") +
                    frame('3', "XS1000") + frame('4', "H") + frame('6', "PN"));
    EXPECT_EQ(codes_and_data(in), (std::vector<std::string>{"0", "1", "507"}));
    // Refused frames stay in the list, flagged and in the order they came, so a server can answer
    // each in its turn. Codes 4 and 6 "PN" are refused too, although they do not move the axes.
    EXPECT_EQ(in.refused, (std::vector<bool>{false, false, false, true, true, true, true}));
    EXPECT_EQ(in.dropped.size(), 4u);
}

}  // namespace
}  // namespace rotd
