/*
 * Pins the bytes that go out to the controller and the rules for frames let onto the line.
 * Commands from the builders go through build_frame, and the result is compared whole: STX,
 * address, code, parameters, ETX and an XOR checksum. check_command takes such frames apart again;
 * it is given sound frames, faulty ones and every single-bit change of one frame. ReplySeparator
 * keeps state from byte to byte, so it is driven over whole streams. Expectations made by
 * with_checksum use calc_xor_checksum itself; the rows with a written-out checksum fix its value
 * independently.
 */
#include "protocol/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FrameCase {
    const char* name;
    std::uint8_t address;
    Command command;
    Bytes expected;
};

// GoogleTest finds this by the argument's namespace and prints the case name instead of raw bytes,
// so it must stay in the namespace of FrameCase.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, BuildsTheExactBytes) {
    EXPECT_EQ(build_frame(GetParam().address, GetParam().command), GetParam().expected);
}

// The checksum covers everything already in b, STX and ETX included, and is computed before the
// vector grows. b is a copy, so the caller's bytes stay as they were.
Bytes with_checksum(Bytes b) {
    b.push_back(calc_xor_checksum(b.data(), static_cast<std::uint16_t>(b.size())));
    return b;
}

using enum JogDirection;
using enum JogSpeed;

// Several rows are chosen for a checksum that looks like something else: 0x00, STX (0x02) or NAK
// (0x15). For reset_az, 02^31^36 is 05, ^52 is 57, ^41 is 16 and ^03 is 15. Such a byte must go
// out unchanged. The row names become test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Frames,
    ::testing::Values(
        FrameCase{"query", 49, query(), {0x02, 0x31, 0x31, 0x03, 0x01}},
        FrameCase{"query_id_checksum_zero", 49, query_id(), {0x02, 0x31, 0x30, 0x03, 0x00}},
        FrameCase{"jog_east_checksum_equals_stx",
                  49,
                  jog(east, fast, 2000),
                  {0x02, 0x31, 0x33, 0x45, 0x46, 0x32, 0x30, 0x30, 0x30, 0x03, 0x02}},
        FrameCase{"reset_az_checksum_equals_nak",
                  49,
                  reset_drive(DriveAxis::azimuth),
                  {0x02, 0x31, 0x36, 0x52, 0x41, 0x03, 0x15}},
        FrameCase{"reset_el", 49, reset_drive(DriveAxis::elevation),
                  with_checksum({0x02, '1', '6', 'R', 'E', 0x03})},
        FrameCase{"autopol_on", 49, misc('P', 'N'),
                  with_checksum({0x02, '1', '6', 'P', 'N', 0x03})},
        FrameCase{
            "go_to_hpol", 49, polarizer(PolarizerMove::h), {0x02, 0x31, 0x34, 0x48, 0x03, 0x4C}},
        FrameCase{"skew_ccw", 49, polarizer(PolarizerMove::skew_ccw),
                  with_checksum({0x02, '1', '4', 'W', 0x03})},
        FrameCase{
            "name_count_query", 49, query_name(1), {0x02, 0x31, 0x35, 0x30, 0x31, 0x03, 0x04}},
        FrameCase{"jog_up_slow",
                  49,
                  jog(up, slow, 500),
                  {0x02, 0x31, 0x33, 0x55, 0x53, 0x30, 0x35, 0x30, 0x30, 0x03, 0x00}},
        FrameCase{"duration_zero", 49, jog(none, slow, 0),
                  with_checksum({0x02, '1', '3', 'X', 'S', '0', '0', '0', '0', 0x03})},
        FrameCase{"duration_9999", 111, jog(west, fast, 9999),
                  with_checksum({0x02, 'o', '3', 'W', 'F', '9', '9', '9', '9', 0x03})},
        FrameCase{"stop", 49, stop(),
                  with_checksum({0x02, '1', '3', 'X', 'S', '1', '0', '0', '0', 0x03})},
        FrameCase{"index_7", 49, query_name(7), with_checksum({0x02, '1', '5', '0', '7', 0x03})},
        FrameCase{"index_123_sends_first_two_digits", 49, query_name(123),
                  with_checksum({0x02, '1', '5', '1', '2', 0x03})},
        FrameCase{"auto_to_target_pol", 49, auto_move(AutoPolarization::target, "TELSTAR"),
                  with_checksum({0x02, '1', '2', 'P', 'T', 'E', 'L', 'S', 'T', 'A', 'R', ' ', ' ',
                                 ' ', 0x03})}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* given;
    const char* sent;  // the 10 name bytes
};

class AutoName : public ::testing::TestWithParam<NameCase> {};

// The data is one polarization letter and ten name bytes, 11 in all, even for an empty name. The
// 12 characters of "GALAXY 3R-X1" lose their last two, and lower case is kept.
TEST_P(AutoName, IsSentAsGivenPaddedOrCutToTen) {
    const Command c = auto_move(AutoPolarization::v, GetParam().given);
    ASSERT_EQ(c.code, cmd_auto);
    ASSERT_EQ(c.data.size(), 11u);
    EXPECT_EQ(c.data[0], 'V');
    EXPECT_EQ(c.data.substr(1), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(Names, AutoName,
                         ::testing::Values(NameCase{"ABC", "ABC       "},
                                           NameCase{"GALAXY 3R-X1", "GALAXY 3R-"},
                                           NameCase{"S-1/2.5", "S-1/2.5   "},
                                           NameCase{"Astra 1", "Astra 1   "},
                                           NameCase{"", "          "}));

TEST(Checksum, EmptyAndSingleByte) {
    const std::uint8_t b = 0x5A;
    EXPECT_EQ(calc_xor_checksum(&b, 0), 0);
    EXPECT_EQ(calc_xor_checksum(&b, 1), 0x5A);
}

// This overload takes the address, code and parameters as plain characters; it must give the same
// bytes as the query and stop rows above, which go through a Command.
TEST(BuildFrame, MatchesTheBuilders) {
    EXPECT_EQ(build_frame('1', '1', ""), (Bytes{0x02, 0x31, 0x31, 0x03, 0x01}));
    EXPECT_EQ(build_frame('1', '3', "XS1000"),
              with_checksum({0x02, '1', '3', 'X', 'S', '1', '0', '0', '0', 0x03}));
}

// Line breaks the separator asks for over a byte stream, as the positions of the bytes that
// begin a new reply.
std::vector<int> breaks(const Bytes& stream) {
    ReplySeparator sep;
    std::vector<int> at;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        // The question comes before the byte is shown, because the answer is about the byte still
        // to come. Asked afterwards, every position would be one too early.
        if (sep.starts_new_reply()) at.push_back(static_cast<int>(i));
        sep.shown(stream[i]);
    }
    return at;
}

TEST(ReplySeparator, BreaksAfterEtxAndOneChecksumByte) {
    EXPECT_EQ(breaks({0x02, 'a', 0x03, 0x61, 0x02, 'b', 0x03, 0x62, 0x02}),
              (std::vector<int>{4, 8}));
}

TEST(ReplySeparator, AChecksumOfEtxRestartsTheCount) {
    // The checksum 0x03 stays on the line and counts as a new ETX: the next reply's first byte
    // stays on that line too, and the break comes before its second byte.
    EXPECT_EQ(breaks({0x02, 'a', 0x03, 0x03, 0x02, 'b', 0x03}), (std::vector<int>{5}));
}

TEST(ReplySeparator, NoBreakBeforeTheFirstReply) {
    EXPECT_TRUE(breaks({0x02, 'a', 'b'}).empty());
}

// Frames from outside are let onto the line only whole and well formed.
struct GoodCommand {
    char code;
    const char* data;
};

// Each frame is built and then taken apart, and code and data must come back unchanged, padding
// included. The two jog-type rows have six parameters, the name query two, and codes 0 and 1 none.
TEST(CheckCommand, EveryCommandTheControllerHasPassesWithItsParameters) {
    for (const GoodCommand g : {GoodCommand{'0', ""},
                                {'1', ""},
                                {'2', "HASTRA 1   "},
                                {'3', "EF2000"},
                                {'3', "XS1000"},
                                {'4', "W"},
                                {'5', "40"},
                                {'6', "RA"}}) {
        const Bytes f = build_frame('1', g.code, g.data);
        const host::Result<CommandFrame> c = check_command(f, '1');
        ASSERT_TRUE(c) << g.code << " " << g.data << ": " << c.reason();
        EXPECT_EQ(c->code, g.code);
        EXPECT_EQ(c->data, g.data);
    }
}

struct BadCommand {
    const char* name;
    Bytes frame;
    const char* fault;  // a part of the reason
};

void PrintTo(const BadCommand& c, std::ostream* os) {
    *os << c.name;
}

class CheckCommandRefuses : public ::testing::TestWithParam<BadCommand> {};

TEST_P(CheckCommandRefuses, WithTheReason) {
    const host::Result<CommandFrame> c = check_command(GetParam().frame, '1');
    EXPECT_FALSE(c);
    EXPECT_NE(c.reason().find(GetParam().fault), std::string::npos) << c.reason();
}

// The checksum is always right here, so a refusal is due to the body and not to a bad sum.
Bytes frame_of(std::string_view body) {  // STX, the body, ETX, the checksum
    Bytes b{stx};
    b.insert(b.end(), body.begin(), body.end());
    b.push_back(etx);
    return with_checksum(b);
}

// The numbers in the reasons are decimal byte values: '2' is 50, '7' is 55, a tab is 9 and 0xC8 is
// 200. Lengths count the whole frame: "13XS100" has 7 bytes, which with STX, ETX and checksum make
// 10, one short of a jog's 11.
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckCommandRefuses,
    ::testing::Values(
        BadCommand{"another_address", build_frame('2', '1', ""), "for address 50, not 49"},
        BadCommand{"wrong_checksum", {0x02, '1', '1', 0x03, 0x00}, "checksum"},
        BadCommand{"no_such_code", frame_of("17"), "no such command code 55"},
        BadCommand{"query_with_data", frame_of("11X"), "6 bytes; command 1 has 5"},
        BadCommand{"jog_short", frame_of("13XS100"), "10 bytes; command 3 has 11"},
        BadCommand{"control_byte_in_name", frame_of("12HASTRA\t1   "), "byte 9 is not printable"},
        BadCommand{"eight_bit_byte", frame_of("14\xC8"), "byte 200 is not printable"},
        BadCommand{"too_short", {0x02, '1', '1', 0x03}, "too short"},
        BadCommand{"no_stx", {0x31, '1', '1', 0x03, 0x33}, "no STX"},
        BadCommand{"no_etx", with_checksum({0x02, '1', '1', 0x04}), "no ETX"}));

TEST(CheckCommand, AnyOneBitChangedIsRefused) {
    const Bytes good = build_frame('1', '3', "EF2000");
    for (std::size_t at = 0; at < good.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            // A fresh copy for each flip keeps it to one changed bit. One flipped bit changes
            // either the XOR of the bytes or the checksum byte, never both, so the two cannot
            // agree. The frame has 11 bytes, which makes 88 variants.
            Bytes f = good;
            f[at] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_FALSE(check_command(f, '1')) << "byte " << at << " bit " << bit;
        }
}

}  // namespace
}  // namespace protocol
