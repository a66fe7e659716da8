#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rotd/line_framer.h"
#include "rotd/number_text.h"
#include "rotd/rotator_session.h"
#include "support/fake_rotator.h"

namespace rotd {
namespace {

using testing::FakeRotator;

TEST(LineFramer, CutsAtLineFeedOrCarriageReturnAndDropsOverlongLines) {
    LineFramer f;
    std::vector<FramedLine> got = f.feed("p\r\nP 1 2\rq");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "p");
    EXPECT_EQ(got[1].text, "P 1 2");
    got = f.feed("\n");  // the half line ends in the next piece
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "q");

    // 256 bytes is a line; 257 is not, and is reported once, however long it goes on.
    got = f.feed(std::string(max_line, 'x') + "\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text.size(), max_line);
    got = f.feed(std::string(max_line + 1, 'x'));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].overlong);
    EXPECT_TRUE(f.feed(std::string(100000, 'y')).empty());
    got = f.feed("zz\np\n");  // the long line ends at its line feed; the next is whole
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "p");
}

struct Exchange {
    const char* what;
    std::string in;
    std::string out;
    std::vector<std::string> calls = {};
};

void run_table(const std::vector<Exchange>& cases, bool read_only = false,
               int position_code = rprt::ok, int result = rprt::ok) {
    for (const Exchange& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRotator rot;
        rot.pos.code = position_code;
        rot.result = result;
        rot.status_words = "MOVING MOVING_AZ MOVING_RIGHT ";
        RotatorSession s(rot, read_only);
        EXPECT_EQ(s.feed(c.in).text, c.out);
        EXPECT_EQ(rot.calls, c.calls);
    }
}

TEST(RotatorSession, AnswersAsRotctldDoes) {
    run_table({
        {"position", "p\n", "180.00\n45.00\n"},
        {"position, long form", "\\get_pos\n", "180.00\n45.00\n"},
        {"position, extended", "+p\n", "get_pos:\nAzimuth: 180.00\nElevation: 45.00\nRPRT 0\n"},
        {"position, extended with ;", ";\\get_pos\n",
         "get_pos:;Azimuth: 180.00;Elevation: 45.00;RPRT 0\n"},
        {"set", "P 123.45 10\n", "RPRT 0\n", {"set 123.450000 10.000000"}},
        {"set with commas, spaces and CR",
         "  P  123,5   10,25 \r",
         "RPRT 0\n",
         {"set 123.500000 10.250000"}},
        {"set, long form, extended",
         "+\\set_pos 10.5 20\n",
         "set_pos: 10.5 20\nRPRT 0\n",
         {"set 10.500000 20.000000"}},
        {"set, as rotctl -m 2 sends it",
         "P 100.000000 20.000000\n",
         "RPRT 0\n",
         {"set 100.000000 20.000000"}},
        {"stop", "S\n", "RPRT 0\n", {"stop"}},
        {"stop, extended", "+S\n", "stop:\nRPRT 0\n", {"stop"}},
        {"park", "\\park\n", "RPRT 0\n", {"park"}},
        {"move", "M 16 50\n", "RPRT 0\n", {"move 16 50"}},
        {"move, extended", "+M 2 50\n", "move: 2 50\nRPRT 0\n", {"move 2 50"}},
        {"reset", "R 1\n", "RPRT 0\n", {"reset 1"}},
        {"info", "_\n", "MX8100 test dish\n"},
        {"info, extended", "+_\n", "get_info:\nInfo: MX8100 test dish\nRPRT 0\n"},
        {"status", "s\n", "MOVING MOVING_AZ MOVING_RIGHT \n"},
        {"status, extended", "+\\get_status\n",
         "get_status:\nStatus flags: MOVING MOVING_AZ MOVING_RIGHT \nRPRT 0\n"},
        {"state", "\\dump_state\n",
         "1\n2\nmin_az=90.000000\nmax_az=270.000000\nmin_el=5.000000\nmax_el=85.000000\n"
         "south_zero=0\nrot_type=AzEl\ndone\n"},
        {"state, extended", "+\\dump_state\n",
         "dump_state:\nrotctld Protocol Ver: 1\nRotor Model: 2\nMinimum Azimuth: 90.000000\n"
         "Maximum Azimuth: 270.000000\nMinimum Elevation: 5.000000\n"
         "Maximum Elevation: 85.000000\nSouth Zero: 0\nrot_type=AzEl\ndone\nRPRT 0\n"},
        {"several in one piece",
         "p\nS\n_\n",
         "180.00\n45.00\nRPRT 0\nMX8100 test dish\n",
         {"stop"}},
        {"empty lines are no commands", "\n\r\n  \n", ""},
    });
}

TEST(RotatorSession, RefusesWhatItCannotRead) {
    run_table({
        {"unknown command", "x\n", "RPRT -4\n"},
        {"unknown long command", "\\dump_caps\n", "RPRT -4\n"},
        {"a command Hamlib has and this daemon not", "V SPEED 2\n", "RPRT -4\n"},
        {"too few arguments", "P 10\n", "RPRT -1\n"},
        {"too many arguments", "P 10 20 30\n", "RPRT -1\n"},
        {"argument to a command that takes none", "p now\n", "RPRT -1\n"},
        {"not a number", "P abc 10\n", "RPRT -1\n"},
        {"not a finite number", "P nan 10\n", "RPRT -1\n"},
        {"a number with a comma after it", "P 180 30,\n", "RPRT -1\n"},
        {"a number with letters after it", "P 180deg 30\n", "RPRT -1\n"},
        {"a direction that is no number", "M up 50\n", "RPRT -1\n"},
        {"extended refusal names the command", "+P 10\n", "set_pos: 10\nRPRT -1\n"},
        {"binary bytes", std::string("\x00\xff\x1b[2J\x02\x31\x33\n", 10), "RPRT -4\n"},
        {"line over 256 bytes", "P " + std::string(300, '1') + "\np\n", "RPRT -1\n180.00\n45.00\n"},
    });
}

TEST(RotatorSession, ReadOnlyRefusesEveryMotion) {
    run_table(
        {
            {"set", "P 10 20\n", "RPRT -9\n"},
            {"stop", "S\n", "RPRT -9\n"},
            {"park", "K\n", "RPRT -9\n"},
            {"move", "M 8 10\n", "RPRT -9\n"},
            {"reset", "R 1\n", "RPRT -9\n"},
            {"extended", "+P 10 20\n", "set_pos: 10 20\nRPRT -9\n"},
            {"position still read", "p\n", "180.00\n45.00\n"},
        },
        true);
}

TEST(RotatorSession, PassesOnTheRotatorsFailures) {
    run_table({{"no position", "p\n", "RPRT -5\n"}, {"extended", "+p\n", "get_pos:\nRPRT -5\n"}},
              false, rprt::timeout);
    run_table({{"move refused", "P 10 20\n", "RPRT -1\n", {"set 10.000000 20.000000"}},
               {"no park position", "K\n", "RPRT -1\n", {"park"}}},
              false, rprt::ok, rprt::invalid);
}

TEST(RotatorSession, QuitEndsTheConversation) {
    FakeRotator rot;
    RotatorSession s(rot, false);
    const SessionOutput out = s.feed("p\nq\nS\n");
    EXPECT_EQ(out.text, "180.00\n45.00\n");
    EXPECT_TRUE(out.close);
    EXPECT_TRUE(rot.calls.empty()) << "nothing after q is read";
}

TEST(Numbers, InTheCFormAndWithoutANegativeZero) {
    EXPECT_EQ(two_decimals(-0.001), "0.00");
    EXPECT_EQ(two_decimals(359.996), "360.00");
    EXPECT_EQ(two_decimals(-1.005), "-1.00");  // 1.005 is a little under in binary
    EXPECT_EQ(six_decimals(450.0), "450.000000");
    double v = 0;
    EXPECT_TRUE(parse_decimal("1e1", v) && v == 10.0);
    EXPECT_TRUE(parse_decimal("+5,5", v) && v == 5.5);
    const struct {
        std::string_view text;
        double value;
    } taken[] = {{"30", 30.0}, {"-30.25", -30.25}, {".5", 0.5}, {"-,5", -0.5}, {"2.5E-1", 0.25}};
    for (const auto& c : taken) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(parse_decimal(c.text, v) && v == c.value);
    }
    // What follows the number, or a point with no digit after it, is no part of a number.
    for (const std::string_view text : {"1,5,5", "0x10", "inf", "30,", "30.", ",", "-", "30,x",
                                        "30 ", "1e", "1e+", "30e1x", "3-0", "30..5", "++30"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_decimal(text, v));
    }
}

}  // namespace
}  // namespace rotd
