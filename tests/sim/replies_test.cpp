// The controller's answer to each command, its refusals, and how it finds frames in the bytes
// it receives.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "line_fixture.h"

namespace sim::testing {
namespace {

// Frames go into a simulated controller, and the bytes it sends back are checked for length,
// checksum, field text and timing. Two parameterised suites run tables of commands, one of
// accepted frames and one of refused frames, with a fresh ModelLine for each case so that no dish
// movement carries over. The address and framing tests use the same line helper, sometimes with
// several frames on one line to reach its counters. The timing tests drive ControllerModel
// directly, because they need to choose the microsecond at which bytes are fed and taken.
struct ReplyCase {
    const char* name;
    char code;
    std::string data;
    // Whole reply in bytes, from STX through the checksum.
    std::size_t length;
    std::map<std::string, std::string> fields;  // field -> expected text
};

// Google Test finds this overload by argument-dependent lookup and prints the case's name in
// failures instead of a dump of the struct.
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}

// The dish starts on TELSTAR 11 (43500, 9045, H), the first built-in satellite.
const std::map<std::string, std::string> on_telstar = {
    {"name", "TELSTAR 11"}, {"satellite", " "},    {"azimuth", "43500"}, {"elevation", "09045"},
    {"polarizer", "25"},    {"polarization", " "}, {"number", "01"}};

class Replies : public ::testing::TestWithParam<ReplyCase> {};

// The length is asserted first, so the later steps work on a reply of the expected size. The table
// names only some fields; decoding the reply and encoding it again must give the same bytes, which
// covers the rest.
TEST_P(Replies, HaveTheirLengthFieldsAndChecksum) {
    const ReplyCase& c = GetParam();
    ModelLine line;
    const Bytes r = line.send(frame(c.code, c.data));
    ASSERT_EQ(r.size(), c.length) << as_text(r);
    const host::Result<void> formed = protocol::reply_well_formed(c.code, r);
    EXPECT_TRUE(formed) << formed.reason();
    EXPECT_TRUE(well_formed(r));
    for (const auto& [field, text] : c.fields)
        EXPECT_EQ(reply_field(r, c.code, field), text) << field;
    // Every byte where the protocol lays it, the spare ones as spaces.
    const auto decoded = protocol::decode_reply(c.code, r);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::visit([](const auto& v) { return protocol::encode(v); }, *decoded), r);
    EXPECT_EQ(std::visit([](const auto& v) { return v.address; }, *decoded), '1');
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b < 0x80; }));
}

// The built-in list has 12 names, so indexes 01 and 12 are its ends; 13 and 00 lie outside and
// still get a full 19-byte reply with ten spaces for the name, not a refusal. The lambda at the
// end makes the case names part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachCommand, Replies,
    ::testing::Values(
        ReplyCase{"QueryId", '0', "", 11, {{"identity", "MX8100"}}},
        ReplyCase{"Query", '1', "", 38, on_telstar},
        ReplyCase{
            "QueryStatusIsBlank",
            '1',
            "",
            38,
            {{"az_status", " "}, {"el_status", " "}, {"pol_status", " "}, {"system_status", " "}}},
        ReplyCase{"QueryNameCount",
                  '5',
                  "01",
                  19,
                  {{"index", "01"}, {"count", "12"}, {"name", "TELSTAR 11"}}},
        ReplyCase{"QueryNameLast", '5', "12", 19, {{"count", "12"}, {"name", "ASTRA 2   "}}},
        ReplyCase{"QueryNameEmptyIndex", '5', "13", 19, {{"count", "12"}, {"name", "          "}}},
        ReplyCase{"QueryNameIndexZero", '5', "00", 19, {{"name", "          "}}},
        // Commands that act answer with the state they leave.
        ReplyCase{
            "AutoStartsTheMove", '2', "PHOTBIRD   ", 38, {{"az_status", "'"}, {"el_status", "'"}}},
        ReplyCase{"JogEast", '3', "ES1000", 38, {{"az_status", "$"}, {"el_status", " "}}},
        ReplyCase{"JogUp", '3', "UF0500", 38, {{"az_status", " "}, {"el_status", "%"}}},
        ReplyCase{
            "Stop",
            '3',
            "XS1000",
            38,
            {{"az_status", " "}, {"el_status", " "}, {"pol_status", " "}, {"system_status", " "}}},
        ReplyCase{"GoToVpol", '4', "V", 38, {{"pol_status", "#"}}},
        ReplyCase{"SkewCw", '4', "C", 38, {{"pol_status", "!"}}},
        ReplyCase{"ResetAz", '6', "RA", 38, on_telstar},
        ReplyCase{"AutopolOn", '6', "PN", 38, {{"polarization", "("}}},
        ReplyCase{"OtherMiscPair", '6', "ZZ", 38, on_telstar}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refusal {
    const char* name;
    // The complete frame with its checksum, since some cases are wrong in the framing itself and
    // not just in the data.
    Bytes frame;
};

void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// Works on its own copy and flips the lowest bit of the last byte, so a query ending in 0x01 ends
// in 0x00. The frame must not be empty, as back() needs an element.
Bytes with_bad_checksum(Bytes f) {
    f.back() ^= 0x01;
    return f;
}

class Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refusals, AreAShortNak) {
    ModelLine line;
    const Bytes r = line.send(GetParam().frame);
    ASSERT_EQ(r.size(), protocol::refusal_length);
    EXPECT_EQ(r.front(), protocol::nak);
    EXPECT_EQ(protocol::classify_short(r), protocol::ShortReply::refused)
        << "a NAK must not read as off line";
    EXPECT_TRUE(well_formed(r));
    // Nothing was done.
    const protocol::StatusReply now = status_of(line.query());
    // The starting azimuth 43500 and elevation 09045 joined together, read by a second frame on
    // the same line; a refused jog or Auto must not have moved the dish.
    EXPECT_EQ(now.azimuth + now.elevation, "4350009045");
}

// NoCode carries a correct checksum, 02 ^ 31 ^ 03 = 30, which is the character 0, so it is the
// absent code that gets it refused. Its literal is split because a hex escape takes in every hex
// digit that follows it.
INSTANTIATE_TEST_SUITE_P(
    BadFrames, Refusals,
    ::testing::Values(Refusal{"BadChecksum", with_bad_checksum(frame('1'))},
                      Refusal{"BadChecksumOnAJog", with_bad_checksum(frame('3', "EF2000"))},
                      Refusal{"UnknownCode7", frame('7')}, Refusal{"UnknownCodeA", frame('A')},
                      Refusal{"NoCode", bytes("\x02"
                                              "1\x03"
                                              "0")},
                      Refusal{"QueryWithData", frame('1', "X")},
                      Refusal{"AutoTooShort", frame('2', "PHOT")},
                      Refusal{"AutoUnknownName", frame('2', "PNOSUCHSAT ")},
                      Refusal{"AutoBlankName", frame('2', "P          ")},
                      Refusal{"AutoBadPolLetter", frame('2', "QHOTBIRD   ")},
                      Refusal{"JogBadDirection", frame('3', "QS1000")},
                      Refusal{"JogLowerCaseDirection", frame('3', "es1000")},
                      Refusal{"JogBadSpeed", frame('3', "EM1000")},
                      Refusal{"JogDurationNotDigits", frame('3', "ES10x0")},
                      Refusal{"PolBadLetter", frame('4', "X")},
                      Refusal{"QueryNameNotDigits", frame('5', "A1")},
                      Refusal{"MiscTooLong", frame('6', "RAX")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Addresses, OnlyFramesForTheControllersAddressAreAnswered) {
    ModelLine at49;
    EXPECT_TRUE(at49.send(frame('1', "", '2')).empty());
    EXPECT_TRUE(at49.send(with_bad_checksum(frame('1', "", '2'))).empty())
        << "a bad frame for another controller is not refused either";
    // Both frames count, the one with the bad checksum included, so the address decides before the
    // checksum does.
    EXPECT_EQ(at49.model.counters().other_address, 2u);

    ModelConfig c;
    // The address is a character code: 111 is the letter o, just as the default 49 is the digit 1.
    c.address = 111;
    ModelLine at111(c);
    EXPECT_TRUE(at111.send(frame('1')).empty());
    const Bytes r = at111.send(frame('1', "", 'o'));
    ASSERT_EQ(r.size(), protocol::status_reply_length);
    EXPECT_EQ(status_of(r).address, 'o');
    EXPECT_TRUE(well_formed(r));
}

// Bytes before, between and inside frames.
TEST(Framing, GarbageBeforeAFrameIsSkipped) {
    ModelLine line;
    // The garbage includes an ETX and bytes above 0x7F but no STX, so nothing in it can begin a
    // frame.
    Bytes b = bytes("hello\x03\x01\xff\x80 world");
    const Bytes q = frame('1');
    b.insert(b.end(), q.begin(), q.end());
    const Bytes r = line.send(b);
    EXPECT_EQ(r.size(), protocol::status_reply_length);
    EXPECT_TRUE(well_formed(r));
}

TEST(Framing, AFrameCutShortByANewStxIsDropped) {
    ModelLine line;
    // Address 1, code 2 and four characters of data, with no ETX. The literal is split so that the
    // escape does not swallow the digits 12.
    Bytes b = bytes(
        "\x02"
        "12PHOT");  // an Auto frame broken off
    const Bytes q = frame('1');
    b.insert(b.end(), q.begin(), q.end());
    const Bytes r = line.send(b);
    ASSERT_EQ(r.size(), protocol::status_reply_length);
    EXPECT_EQ(status_of(r).code, '1');
    EXPECT_EQ(statuses(r).substr(0, 2), "  ") << "the broken Auto frame did not start a move";
    EXPECT_EQ(line.model.reader().dropped_frames(), 1u);
}

TEST(Framing, AnOverlongFrameIsDroppedAndTheNextOneAnswered) {
    ModelLine line;
    Bytes b = bytes(
        "\x02"
        "11");
    b.insert(b.end(), 40, 'A');
    b.push_back(protocol::etx);
    b.push_back(0x00);
    const Bytes q = frame('1');
    b.insert(b.end(), q.begin(), q.end());
    const Bytes r = line.send(b);
    // Exactly one status reply: the overlong frame brings neither an answer nor a NAK of its own.
    EXPECT_EQ(r.size(), protocol::status_reply_length);
    EXPECT_TRUE(well_formed(r));
}

TEST(Framing, ChecksumsThatLookLikeControlBytesEndTheirFrame) {
    ModelLine line;
    // Checksums 0x02 (STX), 0x00 and 0x15 (NAK).
    for (const Bytes& f : {frame('3', "EF2000"), frame('0'), frame('6', "RA")}) {
        const Bytes r = line.send(f);
        // The shortest proper reply here is the 11-byte identity, so a 5-byte NAK fails this
        // check.
        EXPECT_GE(r.size(), protocol::id_reply_length) << "frame ending in " << int(f.back());
        EXPECT_EQ(r.front(), protocol::stx);
    }
    EXPECT_EQ(line.model.counters().answered, 3u);
}

TEST(Framing, NoFloodStopsTheControllerAnswering) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        ModelLine line;
        // Fixed seeds give the same flood on every run, so a failing seed can be run again.
        std::mt19937 rng(seed);
        Bytes flood(5000);
        for (auto& b : flood) b = static_cast<std::uint8_t>(rng());
        line.send(flood);
        // The first frame may be taken for the rest of a frame the flood began; the second is
        // answered.
        line.send(frame('1'));
        const Bytes r = line.send(frame('1'));
        ASSERT_EQ(r.size(), protocol::status_reply_length) << "seed " << seed;
        EXPECT_TRUE(well_formed(r));
    }
}

TEST(Timing, ReplyBytesCrossTheLineAtTheBaudRate) {
    for (const int baud : {1200, 2400, 9600}) {
        ModelConfig c;
        c.baud = baud;
        ControllerModel m(c);
        m.feed(frame('1'), 0);
        // Ten bits a byte: start bit, 7 data bits, parity, stop bit.
        const std::int64_t byte_us = (10'000'000 + baud - 1) / baud;
        // The division rounds up, so 2400 baud gives 4167 us a byte and 9600 gives 1042. A byte is
        // due when its last bit has crossed, one byte time after the reply delay, and not a
        // microsecond sooner.
        EXPECT_EQ(m.next_output_due(), base_reply_delay_us + byte_us) << baud;
        EXPECT_TRUE(m.take_output(base_reply_delay_us + byte_us - 1).empty());
        EXPECT_EQ(m.take_output(base_reply_delay_us + 10 * byte_us).size(), 10u);
        // Taking output removes it: ten of the 38 bytes are already gone, so 28 remain, and after
        // them nothing is due.
        EXPECT_EQ(m.take_output(base_reply_delay_us + 38 * byte_us).size(), 28u);
        EXPECT_FALSE(m.next_output_due());
    }
}

TEST(Timing, ASecondReplyWaitsForTheFirstToLeaveTheLine) {
    ControllerModel m;
    m.feed(frame('1'), 0);
    m.feed(frame('1'), 1000);
    const std::int64_t byte_us = m.byte_time_us();
    EXPECT_EQ(m.take_output(base_reply_delay_us + 38 * byte_us).size(), 38u);
    // The second query arrives while the first reply is still pending. Its reply follows directly
    // behind, with no second delay: 76 byte times after the one delay its last byte is due, and a
    // microsecond earlier only 37 of its 38 have crossed.
    EXPECT_EQ(m.take_output(base_reply_delay_us + 76 * byte_us - 1).size(), 37u);
    EXPECT_EQ(m.take_output(base_reply_delay_us + 76 * byte_us).size(), 1u);
}

}  // namespace
}  // namespace sim::testing
