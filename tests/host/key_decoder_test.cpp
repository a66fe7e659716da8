#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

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

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, Decodes) {
    const Case& c = GetParam();
    EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

const Key ctrl_space{' ', scan::space, mod_ctrl};
const Key alt_space{' ', scan::space, mod_alt};

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTable,
    ::testing::Values(Case{"up csi", "\x1b[A", {keys::up}},
                      Case{"down ss3", "\x1bOB", {keys::down}},
                      Case{"left with modifier", "\x1b[1;5D", {keys::left}},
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
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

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
    EXPECT_FALSE(d.due_us());
}

TEST(KeyText, ExtendedKeysReadAsNulAndScanCode) {
    EXPECT_EQ(keys::up.text(), std::string("\0\x48", 2));
    EXPECT_EQ(keys::enter.text(), "\r");
    EXPECT_EQ(key_for_char(' ').scan, scan::space);
}

}  // namespace
}  // namespace host
