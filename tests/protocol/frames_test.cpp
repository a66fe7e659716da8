/*
 * Holds the command builders to exact bytes, the separator to its line breaks, and check_command
 * to what it passes and refuses. A frame is STX, address, command code, data, ETX and an XOR
 * checksum over all before it. The builders are tested against bytes written out in full;
 * build_frame and with_checksum then supply most of the frames for the later tests, so both rest
 * on the checksum that the written-out cases pin. Each test makes its own buffers or separator and
 * shares no state with another.
 */
#include "protocol/frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct FrameCase {
    const char* name;
    std::function<void(std::uint8_t*, std::uint16_t&)> build;
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FrameCase. Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.name;
}

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, BuildsTheExactBytes) {
    std::uint8_t str[frame_buffer_size];
    // The fill and the starting length of 77 are sentinels: they show a builder that writes past
    // its checksum, or that adds to lngth instead of setting it. A case's frame must be shorter
    // than frame_buffer_size, because str[lngth] is read as well.
    std::memset(str, 0xEE, sizeof str);
    std::uint16_t lngth = 77;
    GetParam().build(str, lngth);
    EXPECT_EQ(Bytes(str, str + lngth), GetParam().expected);
    EXPECT_EQ(str[lngth], 0xEE) << "nothing is written after the checksum";
}

// Takes a frame up to and including its ETX. The checksum comes from the function under test, so
// cases made this way prove the layout and the digits, while those with a literal last byte prove
// the checksum itself.
Bytes with_checksum(Bytes b) {
    b.push_back(calc_xor_checksum(b.data(), static_cast<std::uint16_t>(b.size())));
    return b;
}

// Address 49 is the character '1' and 111 is 'o'. For the plain query, 0x02 ^ 0x31 ^ 0x31 ^ 0x03 =
// 0x01. Checksums equal to zero, STX or NAK are ordinary values in the last place, so a frame's
// end is known by its length alone. Numbers are filled with leading zeros: 500 goes out as 0500.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Frames,
    ::testing::Values(
        FrameCase{"query",
                  [](auto* s, auto& n) { format_query_cmnd(49, s, n); },
                  {0x02, 0x31, 0x31, 0x03, 0x01}},
        FrameCase{"query_id_checksum_zero",
                  [](auto* s, auto& n) { format_query_id_cmnd(49, s, n); },
                  {0x02, 0x31, 0x30, 0x03, 0x00}},
        FrameCase{"jog_east_checksum_equals_stx",
                  [](auto* s, auto& n) { format_jog_cmnd(49, 'E', 'F', 2000, s, n); },
                  {0x02, 0x31, 0x33, 0x45, 0x46, 0x32, 0x30, 0x30, 0x30, 0x03, 0x02}},
        FrameCase{"reset_az_checksum_equals_nak",
                  [](auto* s, auto& n) { format_misc_cmnd(49, 'R', 'A', s, n); },
                  {0x02, 0x31, 0x36, 0x52, 0x41, 0x03, 0x15}},
        FrameCase{"go_to_hpol",
                  [](auto* s, auto& n) { format_pol_cmnd(49, 'H', s, n); },
                  {0x02, 0x31, 0x34, 0x48, 0x03, 0x4C}},
        FrameCase{"name_count_query",
                  [](auto* s, auto& n) { format_query_name_cmnd(49, 1, s, n); },
                  {0x02, 0x31, 0x35, 0x30, 0x31, 0x03, 0x04}},
        FrameCase{"jog_up_slow",
                  [](auto* s, auto& n) { format_jog_cmnd(49, 'U', 'S', 500, s, n); },
                  {0x02, 0x31, 0x33, 0x55, 0x53, 0x30, 0x35, 0x30, 0x30, 0x03, 0x00}},
        FrameCase{"duration_zero", [](auto* s, auto& n) { format_jog_cmnd(49, 'X', 'S', 0, s, n); },
                  with_checksum({0x02, '1', '3', 'X', 'S', '0', '0', '0', '0', 0x03})},
        FrameCase{"duration_9999",
                  [](auto* s, auto& n) { format_jog_cmnd(111, 'W', 'F', 9999, s, n); },
                  with_checksum({0x02, 'o', '3', 'W', 'F', '9', '9', '9', '9', 0x03})},
        FrameCase{"index_7", [](auto* s, auto& n) { format_query_name_cmnd(49, 7, s, n); },
                  with_checksum({0x02, '1', '5', '0', '7', 0x03})},
        FrameCase{"index_123_sends_first_two_digits",
                  [](auto* s, auto& n) { format_query_name_cmnd(49, 123, s, n); },
                  with_checksum({0x02, '1', '5', '1', '2', 0x03})}),
    [](const auto& info) { return std::string(info.param.name); });

struct NameCase {
    const char* typed;
    const char* sent;  // the 10 name bytes
};

class AutoName : public ::testing::TestWithParam<NameCase> {};

TEST_P(AutoName, IsUpperCasedAndPaddedToTen) {
    // Room for 19 characters and the NUL; strcpy does not check, so a longer typed name needs a
    // larger buffer.
    char name[20];
    std::strcpy(name, GetParam().typed);
    std::uint8_t str[frame_buffer_size];
    std::uint16_t n = 0;
    format_auto_cmnd(49, 'V', name, str, n);
    // Stops the test on a wrong length, since the places below count on it: 3 for the letter, 4 to
    // 13 for the name, 14 for ETX, 15 for the checksum.
    ASSERT_EQ(n, 16);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(str) + 4, 10), GetParam().sent);
    EXPECT_EQ(str[3], 'V');
    EXPECT_EQ(str[14], etx);
    EXPECT_EQ(str[15], calc_xor_checksum(str, 15));
}

// The second name has twelve characters and loses its last two. Digits, spaces and punctuation go
// through unchanged, and an empty name is sent as ten spaces.
INSTANTIATE_TEST_SUITE_P(Names, AutoName,
                         ::testing::Values(NameCase{"abc", "ABC       "},
                                           NameCase{"galaxy 3r-x1", "GALAXY 3R-"},
                                           NameCase{"s-1/2.5", "S-1/2.5   "},
                                           NameCase{"", "          "}));

// The builder writes to its name argument, so callers must pass a writable buffer and not a
// literal. The padding goes into the frame only: the string still ends after its seven letters.
TEST(AutoName, CallersNameIsUpperCasedInPlace) {
    char name[] = "telstar";
    std::uint8_t str[frame_buffer_size];
    std::uint16_t n = 0;
    format_auto_cmnd(49, 'H', name, str, n);
    EXPECT_STREQ(name, "TELSTAR");
}

TEST(Checksum, EmptyAndSingleByte) {
    const std::uint8_t b = 0x5A;
    EXPECT_EQ(calc_xor_checksum(&b, 0), 0);
    EXPECT_EQ(calc_xor_checksum(&b, 1), 0x5A);
}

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
        // The question comes before the byte is handed over. The other way round, the break would
        // be reported at the checksum, one place early.
        if (sep.starts_new_reply()) at.push_back(static_cast<int>(i));
        sep.shown(stream[i]);
    }
    return at;
}

// ETX at 2 and its checksum at 3 put the break at 4; ETX at 6 and its checksum at 7 put the next
// at 8.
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
        const CommandCheck c = check_command(f, '1');
        // Must be an ASSERT, as c.frame is dereferenced next. The data that comes back has neither
        // the address and code nor the ETX and checksum.
        ASSERT_TRUE(c) << g.code << " " << g.data << ": " << c.fault;
        EXPECT_EQ(c.frame->code, g.code);
        EXPECT_EQ(c.frame->data, g.data);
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
    const CommandCheck c = check_command(GetParam().frame, '1');
    EXPECT_FALSE(c);
    EXPECT_NE(c.fault.find(GetParam().fault), std::string::npos) << c.fault;
}

Bytes frame_of(std::string_view body) {  // STX, the body, ETX, the checksum
    Bytes b{stx};
    b.insert(b.end(), body.begin(), body.end());
    b.push_back(etx);
    return with_checksum(b);
}

// frame_of gives a correct checksum, so those cases fail for their code, length or characters
// alone. The number in "is not printable" is the byte's value: a tab is 9, and 0xC8 is 200. Codes
// and addresses are also told as numbers, '7' as 55 and '2' as 50.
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

// One flipped bit flips one bit of the XOR, so the checksum cannot match, even where the frame
// still reads well: bit 0 of the '2' makes the duration 3000. A flip in the checksum byte itself
// fails the same way.
TEST(CheckCommand, AnyOneBitChangedIsRefused) {
    const Bytes good = build_frame('1', '3', "EF2000");
    for (std::size_t at = 0; at < good.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            Bytes f = good;
            f[at] ^= static_cast<std::uint8_t>(1 << bit);
            EXPECT_FALSE(check_command(f, '1')) << "byte " << at << " bit " << bit;
        }
}

}  // namespace
}  // namespace protocol
