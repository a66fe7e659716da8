/*
 * Checks how the bytes a terminal sends become PC keys, each made of a character, a scan code and
 * modifiers. Three tables of rows share one parameterized test, which sends a row's bytes through
 * decode() and compares the whole list of keys, so a missing or an extra key fails the row. The
 * caller hands in the time with each byte, in microseconds, so no test has to sleep. Tests that
 * depend on exact times drive the decoder themselves with feed(), due_us() and expire().
 */
#include "host/term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// Feeds a new decoder on each call, so no half-read sequence passes from one row to the next.
// Bytes come 10 us apart, the first at t = 10. The closing expire() is a full Esc wait after the
// last byte: it turns a lone Esc into a key and drops a report that was cut short.
std::vector<Key> decode(const std::string& bytes, bool expire = true) {
    KeyDecoder d;
    std::vector<Key> out;
    std::int64_t t = 0;
    for (char c : bytes) d.feed(static_cast<std::uint8_t>(c), t += 10, out);
    if (expire) d.expire(t + KeyDecoder::esc_wait_us, out);
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so "up csi"
// becomes "up_csi". Names must also stay different within one table after this change: "a b" and
// "a-b" would clash.
std::string name_of(const ::testing::TestParamInfo<Case>& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, Decodes) {
    const Case& c = GetParam();
    EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

// These two keep the space as their character and differ from the plain key in the modifiers,
// while Alt with a letter gives character 0 and a scan code.
const Key ctrl_space{' ', scan::space, mod_ctrl};
const Key alt_space{' ', scan::space, mod_alt};

// The UTF-8 rows show the conversion to the PC code page: C3 A9 is U+00E9, which has the code 0x82
// there, while E2 82 AC is U+20AC, which has none and gives no key. Ctrl+Space arrives as a NUL
// byte, so its row builds the string by length; a "\0" literal would end before its first byte.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    ::testing::Values(Case{"up csi", "\x1b[A", {keys::up}},
                      Case{"down ss3", "\x1bOB", {keys::down}},
                      Case{"right", "\x1b[C", {keys::right}}, Case{"pgup", "\x1b[5~", {keys::pgup}},
                      Case{"pgdn", "\x1b[6~", {keys::pgdn}}, Case{"del", "\x1b[3~", {keys::del}},
                      Case{"f2 ss3", "\x1bOQ", {keys::f2}}, Case{"f3 csi", "\x1b[13~", {keys::f3}},
                      Case{"f2 linux console", "\x1b[[B", {keys::f2}},
                      Case{"enter cr", "\r", {keys::enter}}, Case{"enter lf", "\n", {keys::enter}},
                      Case{"backspace del byte", "\x7f", {keys::backspace}},
                      Case{"backspace ctrl-h", "\b", {keys::backspace}},
                      Case{"tab", "\t", {keys::tab}}, Case{"lone esc", "\x1b", {keys::esc}},
                      Case{"esc esc", "\x1b\x1b", {keys::esc, keys::esc}},
                      Case{"plain space", " ", {keys::space}},
                      Case{"ctrl space", std::string(1, '\0'), {ctrl_space}},
                      Case{"alt space", "\x1b ", {alt_space}},
                      Case{"alt letter is extended", "\x1bx", {Key{0, 45, mod_alt}}},
                      Case{"letters", "aZ", {key_for_char('a'), key_for_char('Z')}},
                      Case{"mouse report dropped", "\x1b[<0;10;5M", {}},
                      Case{"utf8 in code page", "\xc3\xa9", {Key{0x82, 0, mod_none}}},
                      Case{"utf8 not in code page dropped", "\xe2\x82\xac", {}},
                      Case{"sequence then key", "\x1b[Aq", {keys::up, key_for_char('q')}}),
    name_of);

// Arrows and editing keys with modifiers are keys of their own, as on the PC: Ctrl and Alt give
// other scan codes, Shift keeps the code and says so in the modifiers.
INSTANTIATE_TEST_SUITE_P(
    ModifiedKeys, KeyDecoderTable,
    ::testing::Values(Case{"ctrl up", "\x1b[1;5A", {Key{0, 141, mod_ctrl}}},
                      Case{"alt up", "\x1b[1;3A", {Key{0, 152, mod_alt}}},
                      Case{"shift up", "\x1b[1;2A", {Key{0, scan::up, mod_shift}}},
                      Case{"shift right", "\x1b[1;2C", {Key{0, scan::right, mod_shift}}},
                      Case{"ctrl right", "\x1b[1;5C", {Key{0, 116, mod_ctrl}}},
                      Case{"ctrl left", "\x1b[1;5D", {Key{0, 115, mod_ctrl}}},
                      Case{"ctrl alt down", "\x1b[1;7B", {Key{0, 145, mod_ctrl | mod_alt}}},
                      Case{"meta left", "\x1b[1;9D", {Key{0, 155, mod_alt}}},
                      Case{"ctrl pgup", "\x1b[5;5~", {Key{0, 132, mod_ctrl}}},
                      Case{"alt del", "\x1b[3;3~", {Key{0, 163, mod_alt}}},
                      Case{"shift f1", "\x1b[1;2P", {Key{0, 84, mod_shift}}},
                      Case{"ctrl f3", "\x1b[13;5~", {Key{0, 96, mod_ctrl}}},
                      Case{"ss3 with modifier", "\x1bO5A", {Key{0, 141, mod_ctrl}}},
                      Case{"modifier 1 is none", "\x1b[1;1A", {keys::up}}),
    name_of);

// What a terminal reports (mouse, window title, device replies) is consumed whole: none of its
// bytes become keys, and the keys after it are read as ever.
INSTANTIATE_TEST_SUITE_P(
    Reports, KeyDecoderTable,
    ::testing::Values(Case{"x10 mouse with e in it", "\x1b[M e!q", {key_for_char('q')}},
                      Case{"x10 mouse with high bytes", "\x1b[M\xe5\xff\x1bq", {key_for_char('q')}},
                      Case{"sgr mouse", "\x1b[<0;10;5Mq", {key_for_char('q')}},
                      Case{"osc title bel", "\x1b]l exit \x07q", {key_for_char('q')}},
                      Case{"osc title st", "\x1b]0;Reset\x1b\\q", {key_for_char('q')}},
                      Case{"dcs reply", "\x1bP1$r0;1m\x1b\\\x1b[A", {keys::up}},
                      Case{"apc", "\x1b_e\x1b\\", {}},
                      Case{"osc cut by csi", "\x1b]0;ti\x1b[A", {keys::up}},
                      Case{"csi reply", "\x1b[?62;1;6ce", {key_for_char('e')}},
                      Case{"alt bracket alone", "\x1b]", {Key{']', 27, mod_alt}}},
                      Case{"alt shift p alone", "\x1bP", {Key{0, 25, mod_alt}}},
                      Case{"x10 cut short", "\x1b[M ", {}}),
    name_of);

// The bound counts the bytes after the introducer ESC ]. Once it is reached, the BEL that would
// have closed the title is an ordinary key, 7.
TEST(KeyDecoder, AReportLongerThanTheBoundEndsThere) {
    std::string bytes = "\x1b]0;";
    bytes.append(KeyDecoder::max_report - 2, 'x');  // "0;" and these fill the bound
    bytes += "e\x07";                               // past the bound: read as keys again
    EXPECT_EQ(decode(bytes), (std::vector<Key>{key_for_char('e'), key_for_char(7)}));
}

// Uses the deadline the decoder itself gives: one microsecond earlier nothing is settled, and at
// the deadline the report is dropped. The "e" that follows must be the only key, so no byte of
// "P1$r" may come out late.
TEST(KeyDecoder, AReportThatStopsHalfWayIsDroppedAfterTheWait) {
    KeyDecoder d;
    std::vector<Key> out;
    for (char c : std::string_view("\x1bP1$r")) d.feed(static_cast<std::uint8_t>(c), 1000, out);
    ASSERT_TRUE(d.due_us());
    const std::int64_t due = *d.due_us();
    d.expire(due - 1, out);
    EXPECT_TRUE(out.empty());
    d.expire(due, out);
    d.feed('e', due + 1, out);
    EXPECT_EQ(out, std::vector<Key>{key_for_char('e')});
}

// An Esc byte alone may be the start of a sequence, so the key is given when the wait ends and not
// before.
TEST(KeyDecoder, LoneEscWaitsForTheRestOfASequence) {
    KeyDecoder d;
    std::vector<Key> out;
    d.feed(0x1b, 1000, out);
    ASSERT_TRUE(d.due_us());
    EXPECT_LE(*d.due_us() - 1000, 50'000);  // Esc is known within 50 ms
    d.expire(1000 + KeyDecoder::esc_wait_us - 1, out);
    EXPECT_TRUE(out.empty());
    d.expire(1000 + KeyDecoder::esc_wait_us, out);
    EXPECT_EQ(out, std::vector<Key>{keys::esc});
    // With nothing pending there must be no deadline, or a caller that sleeps until due_us() would
    // be woken for nothing.
    EXPECT_FALSE(d.due_us());
}

TEST(KeyText, ExtendedKeysReadAsNulAndScanCode) {
    // The length is given because the text starts with a NUL, at which a plain literal would be
    // cut to nothing.
    EXPECT_EQ(keys::up.text(), std::string("\0\x48", 2));
    EXPECT_EQ(keys::enter.text(), "\r");
    EXPECT_EQ(key_for_char(' ').scan, scan::space);
}

}  // namespace
}  // namespace host
