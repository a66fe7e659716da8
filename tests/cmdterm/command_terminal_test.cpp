// The terminal driven by scripted keys against a scripted controller: the bytes on the wire
// for every menu choice, the transmit and receive areas, the settings, the start-up and the
// failures.
#include "cmdterm/command_terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/testing/fake_platform.h"
#include "host/testing/tty_opener.h"
#include "test_support.h"

namespace cmdterm {
namespace {

using Bytes = std::vector<std::uint8_t>;
using host::us_per_ms;
using host::us_per_s;
using host::testing::FakePlatform;
using host::testing::ScriptedPeer;
using testing::At;
using testing::HandOpener;

// How the terminal shows bytes: an 8-column entry each, 9 entries a line.
std::vector<std::string> entry_lines(const Bytes& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char e[16];
        const std::uint8_t b = bytes[i];
        if (b >= 0x20 && b <= 0x7E)
            std::snprintf(e, sizeof e, "%02x '%c'  ", b, b);
        else
            std::snprintf(e, sizeof e, "%02x ...  ", b);
        line += e;
        // The first test ends a full line, the second a short last one. With exactly 9 bytes both
        // hold at i = 8, and one line comes out.
        if (i % 9 == 8 || i + 1 == bytes.size()) {
            // The last entry loses its two trailing blanks because row() cuts them from the
            // screen's text too; otherwise the two would never compare equal.
            lines.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
            line.clear();
        }
    }
    return lines;
}

// For 1 to 9 bytes. With none or more the expectation fails, but the test goes on with an empty
// string or the first line.
std::string entries(const Bytes& bytes) {
    const auto lines = entry_lines(bytes);
    EXPECT_EQ(lines.size(), 1u) << "the bytes take more than one line";
    return lines.empty() ? "" : lines[0];
}

// A five-byte reply whose last byte is 01 whatever the code is, not worked out from it: the tests
// that use it look at where and how bytes are shown.
Bytes reply(std::uint8_t code) {
    return {0x02, 0x31, code, 0x03, 0x01};
}

// Joins a terminal, a fake machine and a scripted peer on its serial line. A test scripts the peer
// and any timed events first, then calls run(), and afterwards reads the screen, the peer's writes
// and the status. Googletest makes a new fixture for each test, so no setting or screen carries
// over from one to the next.
class Terminal : public ::testing::Test {
  protected:
    void SetUp() override {
        fp.serial.connect(&peer);
        term.emplace(fp.platform);
    }
    // The same machine with another way of opening serial ports.
    void use_opener(host::SerialOpener& opener) {
        platform.emplace(host::Platform{fp.clock, fp.pump, fp.screen, fp.keyboard, fp.console,
                                        fp.speaker, opener});
        // Replaces the terminal made in SetUp, so it has to come before run().
        term.emplace(*platform);
    }
    // Presses the start-up keys at once, and types the menu keys whenever the program waits for
    // the operator with nothing else to come; runs until the program ends (status is then set)
    // or waits for a key the script does not have.
    void run(std::string_view start_keys, std::string_view menu_keys = "") {
        for (char c : start_keys) fp.keys.press_at(t0, host::key_for_char(c));
        fp.keys.type(menu_keys);
        try {
            // Stalled comes out of the wait for a key that the script does not have. The
            // assignment above is then not reached and status keeps what it had, so after a test's
            // first run an empty status means that the program was still waiting, with the screen
            // as it stood then.
            status = term->run();
        } catch (const host::Stalled&) {
        }
    }
    std::string row(int r) const {
        const std::string s = fp.screen.text(r);
        const auto end = s.find_last_not_of(' ');
        // A blank row gives an empty string, which the tests compare with "".
        return end == std::string::npos ? "" : s.substr(0, end + 1);
    }
    std::vector<std::string> rows(int first, int last) const {
        std::vector<std::string> v;
        for (int r = first; r <= last; ++r) v.push_back(row(r));
        return v;
    }
    // A moment after the 5-second pause, once the menu is up.
    std::int64_t after_menu(std::int64_t ms) const { return t0 + 5 * us_per_s + ms * us_per_ms; }

    // The order of these members matters: t0 is read from fp's clock and so comes after it, and
    // term is destroyed before the platform and the peer it works with.
    FakePlatform fp;
    ScriptedPeer peer;
    // Filled by use_opener only; otherwise term runs on fp.platform.
    std::optional<host::Platform> platform;
    std::optional<CommandTerminal> term;
    std::optional<int> status;
    const std::int64_t t0 = fp.clock.now_us();
};

TEST_F(Terminal, StartUpTakesRateAndPortAndDrawsTheMenu) {
    // The letter c is pressed twice with different results: at the rate prompt it picks 4800, at
    // the port prompt it is ignored and b then picks COM2. Small letters do as well as capitals.
    run("xEcZcb");  // x and E are no rate; Z and c are no port
    EXPECT_FALSE(status);
    EXPECT_EQ(fp.serial.last_port(), 2);
    EXPECT_EQ(fp.serial.last_baud(), 4800);
    EXPECT_EQ(term->baud_rate, 4800);
    EXPECT_EQ(term->com_port, 2);
    // F, 2000 and 049 are the settings before any menu key is pressed; other tests count on them.
    const std::vector<std::string> expected = {
        "MENU",
        "A.Speed:F  B.Duration:2000  C.Address:049  D.Query_Id  Baud: 4800  COM2",
        "E.Query  F.Query_Name  G.Auto  H.Jog_East I.Jog_West  J.Jog_Down K.Jog_Up",
        "L.Go_To_Hpol M.Go_To_Vpol  N.Skew_Cw O.Skew_Ccw  P.Reset_Az Q.Reset_El",
        "R.Autopol_Enable  S.Autopol_Disable  T.Az_El_Stop  U.Reset_Pol  V.Misc  W.Exit",
        "",
        "Enter selection (A-W):",
        "",
        "",
        "TRANSMIT",
    };
    EXPECT_EQ(rows(1, 10), expected);
    EXPECT_EQ(row(16), "RECEIVE");
    // Both areas start empty: rows 11 to 15 for what is sent, 17 to 25 for what is received, with
    // the heading between them.
    for (int r = 11; r <= 25; ++r) {
        if (r != 16) {
            EXPECT_EQ(row(r), "") << "row " << r;
        }
    }
}

TEST_F(Terminal, TheParameterScreenStaysFiveSecondsAndKeysPressedMeanwhileAreDropped) {
    std::vector<std::string> at_2s, at_4999ms;
    // The looks are taken while run() is under way, as the menu has replaced this screen by the
    // time it returns. The second one is 1 ms before the pause ends.
    At look1(fp.pump, t0 + 2 * us_per_s, [&] { at_2s = rows(1, 5); });
    At look2(fp.pump, t0 + 4999 * us_per_ms, [&] { at_4999ms = rows(1, 5); });
    // Pressed at fixed times, since the menu keys given to run() are held back until the program
    // waits for them and could not fall into the pause.
    fp.keys.press_at(t0 + 1 * us_per_s, host::key_for_char('E'));  // pressed during the pause
    fp.keys.press_at(t0 + 4 * us_per_s, host::key_for_char('W'));
    run("DA");
    const std::vector<std::string> params = {"COMMUNICATIONS PARAMETERS", "",
                                             "Data bits: 7  Parity: Even  Stop Bits: 1",
                                             "Baud rate: 9600  Comm port: 1", ""};
    EXPECT_EQ(at_2s, params);
    EXPECT_EQ(at_4999ms, params);
    EXPECT_FALSE(status) << "the W of the pause did not end the program";
    EXPECT_TRUE(peer.writes().empty()) << "the E of the pause sent nothing";
    EXPECT_EQ(row(7), "Enter selection (A-W):");
    EXPECT_EQ(row(8), "");
    EXPECT_GE(fp.clock.now_us(), t0 + 5 * us_per_s);
}

// One menu choice: the keys typed after the settings, and the complete frame expected on the wire.
// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct WireCase {
    const char* name;
    const char* keys;
    Bytes frame;
};

// Googletest finds this by argument-dependent lookup and names the case in its messages instead of
// dumping the struct's bytes.
void PrintTo(const WireCase& c, std::ostream* os) {
    *os << c.name;
}

class Wire : public Terminal, public ::testing::WithParamInterface<WireCase> {};

// With speed S, duration 42 and address 50 ("2") set from the menu first.
TEST_P(Wire, EachChoiceSendsItsFrameAndShowsIt) {
    // All three values differ from the start-up ones, and the address is in every frame, so a
    // frame built from the old settings would fail. The settings themselves must send nothing: the
    // one write expected below is the choice's own.
    run("DA", std::string("AsB42\rC50\r") + GetParam().keys);
    ASSERT_EQ(peer.writes().size(), 1u);
    EXPECT_EQ(peer.writes()[0], GetParam().frame);
    const auto lines = entry_lines(GetParam().frame);
    // Frames of more than 9 bytes take two rows: Auto's 16 bytes fill rows 11 and 12 with 9 and 7
    // entries.
    EXPECT_EQ(rows(11, 10 + static_cast<int>(lines.size())), lines);
    EXPECT_EQ(row(7), "Enter selection (A-W):") << "back at the selection prompt";
}

// The last byte of each frame is the exclusive or of all bytes before it. For L, 02 with 32 gives
// 30, with 34 it is 04, with 48 it is 4C and with 03 it is 4F. Fields have fixed widths: a
// duration of 42 goes out as 0042, a query number of 7 as 07, and of 123 only the first two digits
// are sent. Auto puts the name in capitals and fills it with blanks to 10 characters.
INSTANTIATE_TEST_SUITE_P(
    Terminal, Wire,
    ::testing::Values(
        WireCase{"D", "D", {0x02, 0x32, 0x30, 0x03, 0x03}},
        WireCase{"E", "E", {0x02, 0x32, 0x31, 0x03, 0x02}},
        WireCase{"F", "F7\r", {0x02, 0x32, 0x35, 0x30, 0x37, 0x03, 0x01}},
        WireCase{"F_123_sends_12", "F123\r", {0x02, 0x32, 0x35, 0x31, 0x32, 0x03, 0x05}},
        WireCase{"G",
                 "Gbabc\r",
                 {0x02, 0x32, 0x32, 0x56, 0x41, 0x42, 0x43, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
                  0x20, 0x03, 0x37}},
        WireCase{"H", "H", {0x02, 0x32, 0x33, 0x45, 0x53, 0x30, 0x30, 0x34, 0x32, 0x03, 0x10}},
        WireCase{"I", "I", {0x02, 0x32, 0x33, 0x57, 0x53, 0x30, 0x30, 0x34, 0x32, 0x03, 0x02}},
        WireCase{"J", "J", {0x02, 0x32, 0x33, 0x44, 0x53, 0x30, 0x30, 0x34, 0x32, 0x03, 0x11}},
        WireCase{"K", "K", {0x02, 0x32, 0x33, 0x55, 0x53, 0x30, 0x30, 0x34, 0x32, 0x03, 0x00}},
        WireCase{"L", "L", {0x02, 0x32, 0x34, 0x48, 0x03, 0x4F}},
        WireCase{"M", "M", {0x02, 0x32, 0x34, 0x56, 0x03, 0x51}},
        WireCase{"N", "N", {0x02, 0x32, 0x34, 0x43, 0x03, 0x44}},
        WireCase{"O", "O", {0x02, 0x32, 0x34, 0x57, 0x03, 0x50}},
        WireCase{"P", "P", {0x02, 0x32, 0x36, 0x52, 0x41, 0x03, 0x16}},
        WireCase{"Q", "Q", {0x02, 0x32, 0x36, 0x52, 0x45, 0x03, 0x12}},
        WireCase{"R", "R", {0x02, 0x32, 0x36, 0x50, 0x4E, 0x03, 0x1B}},
        WireCase{"S", "S", {0x02, 0x32, 0x36, 0x50, 0x46, 0x03, 0x13}},
        WireCase{"T", "T", {0x02, 0x32, 0x33, 0x58, 0x53, 0x30, 0x30, 0x34, 0x32, 0x03, 0x0D}},
        WireCase{"U", "U", {0x02, 0x32, 0x36, 0x52, 0x50, 0x03, 0x07}},
        WireCase{"V", "Vxy", {0x02, 0x32, 0x36, 0x58, 0x59, 0x03, 0x04}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Terminal, QueryNameWithoutANumberSendsNothing) {
    // Two tries, one with a letter for the number and one with a bare Enter; both have to lead
    // back to the selection.
    run("DA", "Fx\rF\r");
    EXPECT_TRUE(peer.writes().empty());
    EXPECT_EQ(row(11), "");
    EXPECT_EQ(row(7), "Enter selection (A-W):");
}

TEST_F(Terminal, QueryIsShownAsFiveEntriesFromColumnOne) {
    run("DA", "E");
    ASSERT_EQ(peer.writes().size(), 1u);
    // No address was set, so the second byte is the start-up address 49, the character 1.
    EXPECT_EQ(peer.writes()[0], (Bytes{0x02, 0x31, 0x31, 0x03, 0x01}));
    EXPECT_EQ(row(11), "02 ...  31 '1'  31 '1'  03 ...  01 ...");
}

TEST_F(Terminal, TheTransmitAreaScrollsEvenInsideAFrame) {
    // Four frames, then Auto: its second line needs a sixth row.
    run("DA", "DELMGcabcdefghijklmnopqrstuvwxy\r");
    ASSERT_EQ(peer.writes().size(), 5u);
    EXPECT_STREQ(term->sat_name, "ABCDEFGHIJKLMNOPQRS") << "19 characters are taken";
    const Bytes autoframe = peer.writes()[4];
    ASSERT_EQ(autoframe.size(), 16u);
    // Skips the STX, the address and the command digit in front and leaves out the ETX and the
    // checksum behind. What remains is the polarization, a blank for none, and the 10 characters
    // of the name.
    EXPECT_EQ(std::string(autoframe.begin() + 3, autoframe.begin() + 14), " ABCDEFGHIJ");
    const auto auto_lines = entry_lines(autoframe);
    ASSERT_EQ(auto_lines.size(), 2u);
    // The first four frames take a row each and Auto takes two, six in all for five rows, so the
    // frame of D, writes()[0], has scrolled away.
    const std::vector<std::string> expected = {entries(peer.writes()[1]), entries(peer.writes()[2]),
                                               entries(peer.writes()[3]), auto_lines[0],
                                               auto_lines[1]};
    EXPECT_EQ(rows(11, 15), expected);
    // Nine entries of 8 columns are 72, less the two blanks cut at the end: 70.
    EXPECT_EQ(rows(11, 15)[3].size(), 9u * 8 - 2) << "9 entries on the first line";
}

// A name pasted all at once, longer than the 64-key type-ahead: what does not fit is dropped
// with the bell, and the paste's Enter still ends the line.
TEST_F(Terminal, ALinePastedBeyondTheTypeAheadStillEnds) {
    const std::string paste = "Gb" + std::string(100, 'x') + "\r";
    // All 103 keys fall on the same instant, so the program cannot take any out between them.
    for (char c : paste) {
        const host::Key k = c == '\r' ? host::keys::enter : host::key_for_char(c);
        fp.keys.press_at(after_menu(100), k);
    }
    // The W is typed only when the program waits with nothing else to come. Had the Enter been
    // lost, the W would have gone to the name prompt and status would be empty.
    run("DA", "W");
    EXPECT_EQ(status, 0) << "the program waited for an Enter that had been typed";
    ASSERT_EQ(peer.writes().size(), 1u);
    EXPECT_STREQ(term->sat_name, "XXXXXXXXXXXXXXXXXXX");
    // G, b and 62 of the x fill the 64 places; the other 38 ring the bell. The Enter rings none.
    EXPECT_EQ(fp.speaker.beeps, 100 - 62) << "a bell for each key dropped";
}

TEST_F(Terminal, EachReceivedReplyStartsALineAndAChecksumOf03MovesTheBreak) {
    Bytes replies = reply(0x31);
    // The terminal ends a line one byte after an 03. This checksum is itself 03 and so puts the
    // end off by one more byte, which takes in the STX of the next reply. That reply then starts
    // at its 31, ends normally after its 01, and the lines are in step again.
    const Bytes etx_checksum = {0x02, 0x31, 0x32, 0x03, 0x03};
    replies.insert(replies.end(), etx_checksum.begin(), etx_checksum.end());
    const Bytes third = reply(0x33);
    replies.insert(replies.end(), third.begin(), third.end());
    // Twenty bytes, shown as 9, 9 and 2 entries: a long reply is broken by width before its 03 has
    // come.
    Bytes long_reply = {0x02, 0x31};
    long_reply.insert(long_reply.end(), 16, 'A');
    long_reply.push_back(0x03);
    long_reply.push_back(0x44);
    replies.insert(replies.end(), long_reply.begin(), long_reply.end());
    peer.answer(replies, 2 * us_per_ms, 1 * us_per_ms);

    run("DA", "E");
    const auto long_lines = entry_lines(long_reply);
    const std::vector<std::string> expected = {
        entries(reply(0x31)),
        entries({0x02, 0x31, 0x32, 0x03, 0x03, 0x02}),  // the next reply's STX stays here
        entries({0x31, 0x33, 0x03, 0x01}),
        long_lines[0],
        long_lines[1],
        long_lines[2],
        "",
    };
    EXPECT_EQ(rows(17, 23), expected);
    EXPECT_EQ(row(7), "Enter selection (A-W):");
}

TEST_F(Terminal, TheReceiveAreaScrollsAndTheCursorGoesBackToThePrompt) {
    Bytes ten;
    for (std::uint8_t i = 0; i < 10; ++i) {
        const Bytes r = reply(static_cast<std::uint8_t>(0x30 + i));
        ten.insert(ten.end(), r.begin(), r.end());
    }
    peer.send_at(after_menu(100), ten);
    run("DA", "G");  // G is typed once the replies are shown
    std::vector<std::string> expected;
    // Ten replies for the nine rows 17 to 25, so the first, made with i = 0, has scrolled away.
    for (std::uint8_t i = 1; i < 10; ++i)
        expected.push_back(entries(reply(static_cast<std::uint8_t>(0x30 + i))));
    EXPECT_EQ(rows(17, 25), expected);
    // The G must be echoed behind the prompt in row 7, although the cursor was last in the receive
    // area.
    EXPECT_EQ(row(7), "Enter selection (A-W): G");
    EXPECT_EQ(row(8), "Enter polarization code, A.H_pol  B.V_pol  C.None  D.Go_To_Target_Pol:");
}

TEST_F(Terminal, ReceiveErrorsAreShownOnLinesOfTheirOwnAndReadingGoesOn) {
    // Due before the menu is up: the bytes have to be kept until then and shown first.
    peer.send_at(0, reply(0x31));
    // A parity error in the middle of the second reply, then the line hangs up.
    peer.send_at(after_menu(50), {0x02, 0x31});
    // Set for the same instant as the rest of the reply; the error has to be shown before those
    // three bytes.
    At parity(fp.pump, after_menu(100),
              [&] { fp.serial.last()->inject_line_status({.parity = true}); });
    peer.send_at(after_menu(100), {0x32, 0x03, 0x01});
    At hang_up(fp.pump, after_menu(200), [&] { fp.serial.last()->hang_up(); });
    run("DA");
    // An error closes the line that was begun, so 02 31 stands alone and the rest of that reply
    // starts a new row. The word is 0010 for the parity error and 0001 for the hang-up.
    const std::vector<std::string> expected = {entries(reply(0x31)), entries({0x02, 0x31}),
                                               "Status Error: 0010", entries({0x32, 0x03, 0x01}),
                                               "Status Error: 0001", ""};
    EXPECT_EQ(rows(17, 22), expected);
    // Shows that the parity error did not end the reading: the program was still at work when the
    // line hung up.
    EXPECT_GE(fp.clock.now_us(), after_menu(200));
    EXPECT_EQ(row(7), "Enter selection (A-W):");
}

TEST_F(Terminal, AServerThatSaysThePortIsInUseIsNamedUnderTheStatusWord) {
    // ser2net's words in place of the line's bytes, then the connection closed; the port's
    // driver knows it as "in use" (the panel's error 55), not as a plain hang-up.
    const std::string words = "Port already in use\r\n";
    peer.send_at(after_menu(50), Bytes(words.begin(), words.end()));
    At refused(fp.pump, after_menu(100), [&] {
        // The reason is given along with the hang-up. The status word stays that of a plain
        // hang-up, 0001, and only the sentence below it tells the two apart.
        fp.serial.last()->hang_up(host::SerialError{host::SerialFault::busy, 0,
                                                    "tcp://127.0.0.1:4001",
                                                    "the server says \"Port already in use\""});
    });
    run("DA");
    // The 21 bytes hold no 03, so they are broken by width alone into 9, 9 and 3 entries. The
    // sentence is wrapped between words; its first row is exactly 80 characters long.
    const std::vector<std::string> expected = {
        entries(Bytes(words.begin(), words.begin() + 9)),
        entries(Bytes(words.begin() + 9, words.begin() + 18)),
        entries(Bytes(words.begin() + 18, words.end())),
        "Status Error: 0001",
        "tcp://127.0.0.1:4001 is in use by another program: the server says \"Port already",
        "in use\"",
        ""};
    EXPECT_EQ(rows(17, 23), expected);
    EXPECT_EQ(row(7), "Enter selection (A-W):");
}

TEST_F(Terminal, ReceivedBytesAreShownAtLetterPromptsOnly) {
    // Starts with a text that is not on the screen, so the test also fails if the look never
    // happens.
    std::string during_index_prompt = "unseen";
    // F opens a prompt for a line of text, and the bytes that come a second later stay off the
    // screen until Enter ends it. G then opens a prompt for a single letter, where the bytes of
    // the second reply are shown while the program still waits.
    fp.keys.press_at(after_menu(1000), host::key_for_char('F'));
    peer.send_at(after_menu(2000), reply(0x31));
    At look(fp.pump, after_menu(3000), [&] { during_index_prompt = row(17); });
    fp.keys.press_at(after_menu(4000), host::key_for_char('7'));
    fp.keys.press_at(after_menu(4000), host::keys::enter);
    fp.keys.press_at(after_menu(5000), host::key_for_char('G'));
    peer.send_at(after_menu(6000), reply(0x32));
    run("DA");  // ends waiting at the polarization prompt
    EXPECT_EQ(during_index_prompt, "");
    // The bytes that came during the number prompt were held back, not lost, and are shown ahead
    // of the later reply.
    EXPECT_EQ(row(17), entries(reply(0x31)));
    EXPECT_EQ(row(18), entries(reply(0x32)));
    EXPECT_EQ(row(8), "Enter polarization code, A.H_pol  B.V_pol  C.None  D.Go_To_Target_Pol:");
}

// One setting: the keys that change it, the column of menu row 2 where its value starts (9 for the
// speed, 23 for the duration, 39 for the address), and the text expected there.
struct SettingCase {
    const char* name;
    const char* keys;
    int col;
    const char* shown;
};

void PrintTo(const SettingCase& c, std::ostream* os) {
    *os << c.name;
}

class Settings : public Terminal, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(Settings, TakesOnlyValuesInRange) {
    // H and E are added to send one jog and one query, the two frames checked below.
    run("DA", std::string(GetParam().keys) + "HE");
    const std::string shown = GetParam().shown;
    EXPECT_EQ(fp.screen.text(2, GetParam().col, static_cast<int>(shown.size())), shown);
    // What the menu shows is what the frames carry: a jog its speed and duration, a query its
    // address.
    ASSERT_EQ(peer.writes().size(), 2u);
    const Bytes& jog = peer.writes()[0];
    // Bytes 4 to 8 of a jog are the speed letter and the four digits of the duration, which stand
    // in the menu at columns 9 and 23 to 26.
    EXPECT_EQ(std::string(jog.begin() + 4, jog.begin() + 9),
              fp.screen.text(2, 9, 1) + fp.screen.text(2, 23, 4));
    // The address travels as a single byte with that value: a menu showing 111 means a byte of
    // 111, not three digits.
    EXPECT_EQ(peer.writes()[1][1], std::stoi(fp.screen.text(2, 39, 3)));
}

// The cases stand on both sides of the limits: a duration goes up to 9999, an address from 49 to
// 111. Those that must keep the old value first set one that differs from the start-up value, so
// that falling back to the default would show. 65536 is there because it would become 0, a valid
// duration, if cut to 16 bits.
INSTANTIATE_TEST_SUITE_P(
    Terminal, Settings,
    ::testing::Values(SettingCase{"speed_s", "As", 9, "S"}, SettingCase{"speed_f", "AsAf", 9, "F"},
                      SettingCase{"speed_x_keeps", "AsAx", 9, "S"},
                      SettingCase{"duration_9999", "B9999\r", 23, "9999"},
                      SettingCase{"duration_0", "B0\r", 23, "0000"},
                      SettingCase{"duration_10000_keeps", "B9999\rB10000\r", 23, "9999"},
                      SettingCase{"duration_65536_keeps", "B7\rB65536\r", 23, "0007"},
                      SettingCase{"duration_empty_keeps", "B7\rB\r", 23, "0007"},
                      SettingCase{"duration_letters_keep", "B7\rB1x\r", 23, "0007"},
                      SettingCase{"duration_blanks_around", "B 12 \r", 23, "0012"},
                      SettingCase{"address_111", "C111\r", 39, "111"},
                      SettingCase{"address_49", "C111\rC49\r", 39, "049"},
                      SettingCase{"address_48_keeps", "C111\rC48\r", 39, "111"},
                      SettingCase{"address_112_keeps", "C50\rC112\r", 39, "050"},
                      SettingCase{"address_empty_keeps", "C50\rC\r", 39, "050"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Terminal, ExitClosesThePortAndClearsTheScreen) {
    HandOpener opener;
    use_opener(opener);
    run("DA", "EW");
    ASSERT_EQ(status, 0);
    // Without a port having been opened, a count of 0 below would prove nothing.
    ASSERT_TRUE(opener.last);
    EXPECT_EQ(opener.alive, 0) << "the port is closed";
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), "") << "row " << r;
}

TEST_F(Terminal, AMissingDeviceIsAnOpenErrorWithTheSystemsReason) {
    host::TtySerialOpener opener;
    // The opener for real devices is used because the reason expected below is the operating
    // system's own.
    use_opener(opener);
    ::setenv("MX8K_COM1", "/nonexistent/mx8k-cmdterm-test", 1);
    run("DA");
    ::unsetenv("MX8K_COM1");
    // A failed open ends the program by itself, with status 0 and no key pressed.
    ASSERT_EQ(status, 0);
    EXPECT_EQ(row(1), "Open Error 201");
    // The reason may run on into row 3, so the two rows are joined before the name of the variable
    // is looked for.
    const std::string reason = row(2) + " " + row(3);
    // rfind from position 0 can match only at the start, which makes this a test of how the row
    // begins.
    EXPECT_EQ(row(2).rfind("cannot open /nonexistent/mx8k-cmdterm-test: No such file", 0), 0u)
        << row(2);
    EXPECT_NE(reason.find("MX8K_COM1"), std::string::npos) << reason;
    EXPECT_EQ(row(4), "");
}

// A set but empty variable, and the test suite's guard against the built-in devices, are
// refused by the opener as a bad name (tested on the names in serial_port_test): cmdterm shows
// "Open Error 212" and the opener's reason.
TEST_F(Terminal, AnEmptyOrMissingDeviceNameIsABadNameNeverTheHardwarePort) {
    for (const std::string reason :
         {"MX8K_COM1 is set but empty", "MX8K_COM1 is not set, and the built-in port is refused"}) {
        // A new opener for each reason, put in place before run(), which starts again from the
        // rate prompt.
        host::testing::FakeSerialOpener opener{fp.clock};
        opener.fail_with(host::SerialError{host::SerialFault::bad_name, 0, "", reason});
        use_opener(opener);
        run("DA");
        ASSERT_EQ(status, 0);
        EXPECT_EQ(row(1), "Open Error 212");
        EXPECT_EQ(row(2).rfind(reason, 0), 0u) << row(2);
    }
}

TEST_F(Terminal, ARefusedRateIsASetOptionsErrorAndThePortIsClosed) {
    HandOpener opener;
    // Only 9600, the D of the rate prompt, is accepted. The first A below picks another rate and
    // the second picks port 1.
    opener.only_rate = 9600;
    use_opener(opener);
    run("AA");
    ASSERT_EQ(status, 0);
    EXPECT_EQ(row(1), "Set options error 225");
    EXPECT_NE(row(2).find("refuses the line settings"), std::string::npos) << row(2);
    // The rate is refused when the port is already open, so the error path has to close it.
    EXPECT_EQ(opener.alive, 0);
}

}  // namespace
}  // namespace cmdterm
