// The controller's replies: bytes to typed values and back, the lengths by command code, the
// short answers, and the checks of a reply's frame.
#include "protocol/replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/fields.h"

namespace protocol {
namespace {

// The bytes of a reply written out, and its checksum added.
Bytes reply_bytes(std::string_view text) {
    // The text must run from STX to ETX, since the checksum is taken over all of it. Bytes are
    // copied as they are, unprintable ones too.
    Bytes b(text.begin(), text.end());
    b.push_back(calc_xor_checksum(b.data(), static_cast<std::uint16_t>(b.size())));
    return b;
}

// One reply with two layers of expectation: want holds the raw characters of each field, and the
// members after it hold what the accessors derive from them. Fields that a case leaves out of want
// take the defaults of StatusReply, so those defaults are tested as well: the first case needs
// address and code '1' and blanks for the satellite and status characters.
struct StatusCase {
    const char* name;
    std::string text;  // STX to ETX
    StatusReply want;
    bool autopol;
    int pol_index;
    bool near, none;
    // Empty when the field is not made of digits alone; the raw text in want is still kept.
    std::optional<unsigned> az, el;
};

// Failures then show the case name rather than a dump of the whole structure.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusDecoding : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusDecoding, EveryFieldFromItsPlace) {
    const StatusCase& c = GetParam();
    const Bytes bytes = reply_bytes(c.text);
    // Guards the case itself: a miscounted blank in the text would shift every later field and
    // give misleading failures below.
    ASSERT_EQ(bytes.size(), status_reply_length);
    const auto r = decode_status(bytes);
    ASSERT_TRUE(r) << r.reason();
    EXPECT_EQ(*r, c.want);
    EXPECT_EQ(r->autopol(), c.autopol);
    EXPECT_EQ(r->polarization_index(), c.pol_index);
    EXPECT_EQ(r->near_satellite(), c.near);
    EXPECT_EQ(r->no_satellite(), c.none);
    EXPECT_EQ(r->azimuth_count(), c.az);
    EXPECT_EQ(r->elevation_count(), c.el);
    // And back: the encoder lays every field where the decoder found it (and begins with STX,
    // whatever came first).
    if (bytes[0] == stx) {
        // Decoding does not look at the first byte, but encoding writes STX there. The case that
        // begins with NAK therefore decodes but could not come back byte for byte, and is left out
        // of this comparison.
        EXPECT_EQ(encode(*r), bytes);
    }
}

// After STX, address and code come the name (10), satellite (1), azimuth (5), elevation (5),
// polarizer (2), five single status characters, the satellite number (2), three blanks and ETX: 37
// bytes, 38 with the checksum. Literals are split after \x02 and \x01 because a hex escape
// swallows any hex digits that follow. The expected polarization indexes 0, 3 and 4 are the low
// three bits of ' ' (0x20), '+' (0x2B) and '$' (0x24). For the satellite character, '!' means
// near, '"' none, and '3' (0x33), with both low bits set, gives both.
INSTANTIATE_TEST_SUITE_P(Replies, StatusDecoding,
                         ::testing::Values(StatusCase{"AtRestOnTelstar",
                                                      "\x02"
                                                      "11TELSTAR 11 435000904525     01   \x03",
                                                      {.name = "TELSTAR 11",
                                                       .azimuth = "43500",
                                                       .elevation = "09045",
                                                       .polarizer = "25",
                                                       .satellite_number = "01"},
                                                      false,
                                                      0,
                                                      false,
                                                      false,
                                                      43500,
                                                      9045},
                                           StatusCase{"OnAnAutoMoveNearASatelliteWithAutopol",
                                                      "\x02"
                                                      "12HOTBIRD   !316481621573+'' !03   \x03",
                                                      {.code = '2',
                                                       .name = "HOTBIRD   ",
                                                       .satellite = '!',
                                                       .azimuth = "31648",
                                                       .elevation = "16215",
                                                       .polarizer = "73",
                                                       .polarization = '+',
                                                       .az_status = '\'',
                                                       .el_status = '\'',
                                                       .pol_status = ' ',
                                                       .system_status = '!',
                                                       .satellite_number = "03"},
                                                      true,
                                                      3,
                                                      true,
                                                      false,
                                                      31648,
                                                      16215},
                                           StatusCase{"NoSatelliteAtAddress111",
                                                      "\x02"
                                                      "o6          \"327683276850$)%#/00   \x03",
                                                      {.address = 'o',
                                                       .code = '6',
                                                       .satellite = '"',
                                                       .azimuth = "32768",
                                                       .elevation = "32768",
                                                       .polarizer = "50",
                                                       .polarization = '$',
                                                       .az_status = ')',
                                                       .el_status = '%',
                                                       .pol_status = '#',
                                                       .system_status = '/',
                                                       .satellite_number = "00"},
                                                      false,
                                                      4,
                                                      false,
                                                      true,
                                                      32768,
                                                      32768},
                                           // Bytes as they come: nothing is tested but the length.
                                           StatusCase{"NotDigitsAndANakFirst",
                                                      "\x15"
                                                      "11ab\x01"
                                                      "defghij3 12 4x    9*     ab   \x03",
                                                      {.name = "ab\x01"
                                                               "defghij",
                                                       .satellite = '3',
                                                       .azimuth = " 12 4",
                                                       .elevation = "x    ",
                                                       .polarizer = "9*",
                                                       .satellite_number = "ab"},
                                                      false,
                                                      0,
                                                      true,
                                                      true,
                                                      std::nullopt,
                                                      std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fields end at byte 36, so a reply decodes without its ETX and checksum, and with 35 bytes it
// does not. Decoding checks only this length; the frame itself is judged by reply_well_formed.
TEST(StatusDecoding, NeedsTheBytesUpToEtxAndReadsNothingAfter) {
    const Bytes whole = encode(StatusReply{.name = "ASTRA 2   "});
    for (std::size_t n : {std::size_t{36}, std::size_t{37}, std::size_t{38}}) {
        const auto r = decode_status(std::span(whole).first(n));
        ASSERT_TRUE(r) << n;
        EXPECT_EQ(r->name, "ASTRA 2   ");
    }
    // Bytes beyond the reply must not change the result: 41 bytes decode to the same value as 38.
    Bytes longer = whole;
    longer.insert(longer.end(), {'*', '*', '*'});
    EXPECT_EQ(*decode_status(longer), *decode_status(whole));
    for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{35}}) {
        const auto r = decode_status(std::span(whole).first(n));
        EXPECT_FALSE(r) << n;
        EXPECT_EQ(r.reason(),
                  "a status reply needs 36 bytes before its ETX; " + std::to_string(n) + " came");
    }
}

// The raw two-character count is kept for encoding, while stored() turns it into a number. It
// accepts a blank on either side, so " 7" and "7 " are both 7, and gives 0 for "ab" and "-3".
// Index and name are not validated: a blank index and a control byte in the name come through as
// they are.
TEST(NameDecoding, CountAndName) {
    struct Case {
        std::string text;
        NameReply want;
        int stored;
    };
    const std::vector<Case> cases = {
        {"\x02"
         "150112TELSTAR 11\x03",
         {.index = "01", .count = "12", .name = "TELSTAR 11"},
         12},
        {"\x02"
         "1540 7x\x01y       \x03",
         {.index = "40", .count = " 7", .name = "x\x01y       "},
         7},
        {"\x02"
         "o5  7 galaxy 3r \x03",
         {.address = 'o', .index = "  ", .count = "7 ", .name = "galaxy 3r "},
         7},
        {"\x02"
         "1501ab          \x03",
         {.index = "01", .count = "ab"},
         0},
        {"\x02"
         "1501-3          \x03",
         {.index = "01", .count = "-3"},
         0},
    };
    for (const Case& c : cases) {
        const Bytes bytes = reply_bytes(c.text);
        ASSERT_EQ(bytes.size(), name_reply_length);
        const auto r = decode_name(bytes);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(*r, c.want) << c.text;
        EXPECT_EQ(r->stored(), c.stored) << c.text;
        // Encoding must use the raw fields; a count rebuilt from stored() would turn " 7" into
        // other bytes.
        EXPECT_EQ(encode(*r), bytes) << c.text;
    }
    // Six bytes with the checksum, so count and name are not there.
    EXPECT_FALSE(
        decode_name(reply_bytes("\x02"
                                "1501")));
}

TEST(IdDecoding, TheIdentity) {
    const Bytes bytes = reply_bytes(
        "\x02"
        "10MX8100\x03");
    ASSERT_EQ(bytes.size(), id_reply_length);
    const auto r = decode_id(bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->identity, "MX8100");
    // The defaults of IdReply are a full identity reply from address '1'; changing them changes
    // these 11 bytes.
    EXPECT_EQ(encode(IdReply{}), bytes);
    // The identity takes bytes 3 to 8 counted from zero, so the first eight bytes lack its last
    // character.
    EXPECT_FALSE(decode_id(std::span(bytes).first(8)));
}

TEST(Replies, LengthAndKindByCommandCode) {
    struct Case {
        char code;
        std::optional<std::size_t> length;
        // 0 is a status, 1 a name and 2 an identity. Reordering the alternatives of Reply breaks
        // these numbers. For codes without a reply length the value is not looked at.
        std::size_t kind;  // index in Reply
    };
    for (const Case& c : std::vector<Case>{{'0', 11, 2},
                                           {'1', 38, 0},
                                           {'2', 38, 0},
                                           {'3', 38, 0},
                                           {'4', 38, 0},
                                           {'5', 19, 1},
                                           {'6', 38, 0},
                                           {'7', std::nullopt, 0},
                                           {'A', std::nullopt, 0}}) {
        EXPECT_EQ(reply_length(c.code), c.length) << c.code;
        // Forty blanks are longer than any of the replies, so only the code decides the outcome.
        // Having no STX, no ETX and no matching code in the bytes does not stop the decoding.
        const auto r = decode_reply(c.code, Bytes(40, ' '));
        ASSERT_EQ(static_cast<bool>(r), c.length.has_value()) << c.code;
        if (r) {
            EXPECT_EQ(r->index(), c.kind) << c.code;
        }
    }
}

// The fourth byte is tested for "F" first, then the first byte for NAK, and whatever is left
// counts as silence, even when some bytes came. No checksum is needed: a lone NAK is already a
// refusal, and four bytes ending in "F" are already an offline answer.
TEST(Replies, WhatAShortReplySays) {
    struct Case {
        Bytes bytes;
        ShortReply says;
    };
    for (const Case& c : std::vector<Case>{
             {{}, ShortReply::silent},
             {{0x02, 0x31, 0x31}, ShortReply::silent},
             {{0x02, 0x31, 0x31, 0x46}, ShortReply::offline},
             {{0x15}, ShortReply::refused},
             {{0x15, 0x31, 0x31, 0x03, 0x16}, ShortReply::refused},
             // The "F" is looked at first.
             {{0x15, 0x31, 0x31, 0x46}, ShortReply::offline},
             {encode_offline('1', '1'), ShortReply::offline},
             {encode_refusal('1', '5'), ShortReply::refused},
         })
        EXPECT_EQ(classify_short(c.bytes), c.says) << c.bytes.size();
    // The loop shows only that the encoders' answers are classified rightly; these two lines fix
    // their exact bytes. The checksums follow from the XOR, where the two 0x31 cancel: 15^03 is
    // 16, and 02^46^03 is 47.
    EXPECT_EQ(encode_refusal('1', '1'), (Bytes{0x15, 0x31, 0x31, 0x03, 0x16}));
    EXPECT_EQ(encode_offline('1', '1'), (Bytes{0x02, 0x31, 0x31, 0x46, 0x03, 0x47}));
}

TEST(Replies, TheChecksOfAReplysFrame) {
    const Bytes good = encode(StatusReply{});
    // The checksum is not computed again, so a change at byte 0 or 36 spoils it as well.
    auto changed = [&](std::size_t at, std::uint8_t to) {
        Bytes b = good;
        b[at] = to;
        return b;
    };
    struct Case {
        const char* what;
        char code;
        Bytes bytes;
        std::string fault;
    };
    // The rows also fix which fault is told when there are several. A changed STX or ETX makes the
    // checksum wrong too, yet the reason names the missing mark. An unknown code is reported
    // before the reply's own code is compared: '9' is 57 in decimal, while the reply carries '1'.
    // The reply with code '3' is otherwise well formed, so only the mismatch with the command
    // asked is left to find.
    const std::vector<Case> cases = {
        {"good", '1', good, ""},
        {"an acting command's", '1', encode(StatusReply{.code = '3'}),
         "the reply answers another command"},
        {"short", '1', Bytes(good.begin(), good.end() - 1), "the reply is 37 bytes, not 38"},
        {"no STX", '1', changed(0, nak), "the reply does not begin with STX"},
        {"no ETX", '1', changed(36, ' '), "the reply has no ETX before its checksum"},
        {"checksum", '1', changed(37, good[37] ^ 1), "the reply's checksum is wrong"},
        {"name", '5', encode(NameReply{}), ""},
        {"id", '0', encode(IdReply{}), ""},
        {"unknown code", '9', good, "the controller has no command code 57"},
    };
    // A well-formed reply has an empty reason, so one comparison serves both outcomes.
    for (const Case& c : cases)
        EXPECT_EQ(reply_well_formed(c.code, c.bytes).reason(), c.fault) << c.what;
}

// digits and padded always fill the exact width, and both cut at the right: 123 in two places
// becomes "12", not "23". digits_value accepts digits alone and reads leading zeros as decimal, so
// "00567" is 567. An empty text, a blank or a sign gives no value rather than 0, which keeps an
// unreadable field apart from a real zero.
TEST(Fields, DigitsPaddingAndValues) {
    EXPECT_EQ(digits(7, 2), "07");
    EXPECT_EQ(digits(0, 4), "0000");
    EXPECT_EQ(digits(9999, 4), "9999");
    EXPECT_EQ(digits(123, 2), "12");  // cut to the field
    EXPECT_EQ(digits(65535, 5), "65535");
    EXPECT_EQ(padded("abc", 5), "abc  ");
    EXPECT_EQ(padded("abcdefghijkl", 10), "abcdefghij");
    EXPECT_EQ(digits_value("00567"), 567u);
    EXPECT_EQ(digits_value(""), std::nullopt);
    EXPECT_EQ(digits_value(" 567"), std::nullopt);
    EXPECT_EQ(digits_value("5-7"), std::nullopt);
}

}  // namespace
}  // namespace protocol
