// The jog panel: the frame each key sends, its highlight, the status polls after it, the
// skew refused while automatic polarization is on, and the box greyed again on Esc.
#include <gtest/gtest.h>

#include "host/term/key_decoder.h"
#include "link_fixture.h"
#include "support/screen_picture.h"

namespace panel {
namespace {

using host::Key;
using testing::Bytes;
using testing::bytes_of;
using testing::LinkTest;
using testing::Status;
using testing::status_reply;

class JogPanelTest : public LinkTest {
  protected:
    JogPanelTest() {
        // The box as the main screen draws it.
        scr.draw_box(1, 43, 13, 19, 0x78, frame::single);
        scr.print_at(0, 46, "Antenna Jog");
        peer_writes_at_start = writes().size();
    }

    // The frames written since the panel started, as text without STX, address, ETX and
    // checksum: "1" for a Query, "3US0500" for a jog up.
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (std::size_t i = peer_writes_at_start; i < writes().size(); ++i) {
            const Bytes& f = writes()[i];
            out.emplace_back(f.begin() + 2, f.end() - 2);
        }
        return out;
    }
    // Answers the next n exchanges.
    void answer(int n, char pol_char = ' ') {
        for (int i = 0; i < n; ++i) peer.answer(status_reply(Status{.pol_char = pol_char}));
    }

    std::size_t peer_writes_at_start = 0;
};

TEST_F(JogPanelTest, EachKeySendsItsCommandHighlightsItsLabelAndPolls) {
    struct Case {
        const char* what;
        Key key;
        std::string command;
        int row, col;  // highlight, screen position, 5 columns
        int polls;
    };
    const std::vector<Case> cases = {
        {"up", host::keys::up, "3US0010", 4, 50, 2},
        {"down", host::keys::down, "3DS0010", 8, 50, 2},
        {"left", host::keys::left, "3WS0010", 6, 45, 2},
        {"right", host::keys::right, "3ES0010", 6, 55, 2},
        {"ccw", host::key_for_char(','), "4W", 12, 45, 4},
        {"cw", host::key_for_char('.'), "4C", 12, 54, 4},
    };
    settings.jog_duration = "0010";
    for (const Case& c : cases) {
        peer_writes_at_start = writes().size();
        op.seen.clear();
        // Highlight colour of the label each time the panel waits, while it handles the key.
        std::vector<int> during;
        p.pump.set_before_wait([&] {
            if (writes().size() > peer_writes_at_start)
                during.push_back(p.screen.attr_at(c.row, c.col + 2));
        });
        scr.print_at(11, 32, "#########");
        answer(1 + c.polls);
        op.press(c.key).press(host::keys::esc);
        link.jog_panel();
        p.pump.set_before_wait(nullptr);

        std::vector<std::string> expected = {c.command};
        expected.insert(expected.end(), static_cast<std::size_t>(c.polls), "1");
        EXPECT_EQ(commands(), expected) << c.what;
        ASSERT_EQ(op.seen.size(), 2u);
        const auto& handled = op.seen[1].screen;  // when the panel waited for the next key
        EXPECT_TRUE(attrs_are(handled, c.row, c.col, 5, 0x71)) << c.what;
        EXPECT_EQ(text(handled, 12, 33, 9), std::string(9, ' ')) << c.what;
        ASSERT_GE(during.size(), 2u) << c.what;
        during.pop_back();  // the wait for the next key
        for (int a : during) EXPECT_EQ(a, 0x7E) << c.what;
        EXPECT_EQ(link.jog_memory().extra_polls, c.polls - 1) << c.what;
    }
}

TEST_F(JogPanelTest, AJogUpAtAddress49IsTheDocumentedFrame) {
    answer(3);
    op.press(host::keys::up).press(host::keys::esc);
    link.jog_panel();
    EXPECT_EQ(writes()[peer_writes_at_start],
              (Bytes{0x02, 0x31, 0x33, 0x55, 0x53, 0x30, 0x35, 0x30, 0x30, 0x03, 0x00}));
}

// The box on the main screen: screen rows 1 to 13, columns 43 to 61.
constexpr test_support::Region jog_box{1, 43, 13, 61};

TEST_F(JogPanelTest, TheLabelsAndColoursWhileThePanelRuns) {
    op.press(host::keys::esc);
    link.jog_panel();
    const auto& s = op.seen[0].screen;
    EXPECT_EQ(test_support::picture(s, jog_box), R"(
┌───Antenna Jog───┐
│      AZ/EL      │
├─────────────────┤
│      RAISE      │
│        ↑        │
│  WEST←   →EAST  │
│        ↓        │
│      LOWER      │
├─────────────────┤
│       POL       │
├─────────────────┤
│   CCW < > CW    │
└─────────────────┘
)");
    // All of it blue on light grey (b).
    EXPECT_EQ(test_support::attr_picture(s, {{0x71, 'b'}}, jog_box), R"(
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
)");
}

// While a key's command and its polls run, its label is yellow on light grey (y): RAISE for Up.
TEST_F(JogPanelTest, TheLabelOfTheKeyUnderWayIsYellow) {
    answer(3);
    std::optional<host::CellScreen> during;
    p.pump.set_before_wait([&] {
        if (!during && writes().size() > peer_writes_at_start) during = p.screen;
    });
    op.press(host::keys::up).press(host::keys::esc);
    link.jog_panel();
    p.pump.set_before_wait(nullptr);
    ASSERT_TRUE(during);
    EXPECT_EQ(test_support::attr_picture(*during, {{0x71, 'b'}, {0x7E, 'y'}}, jog_box), R"(
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbyyyyybbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
bbbbbbbbbbbbbbbbbbb
)");
}

TEST_F(JogPanelTest, EscGreysTheBoxAndLeavesOnlyItsFrameAndTitle) {
    answer(3);
    op.press(host::keys::up).press(host::keys::esc);
    link.jog_panel();
    EXPECT_EQ(test_support::picture(p.screen, jog_box), R"(
┌───Antenna Jog───┐
│                 │
│                 │
│                 │
│                 │
│                 │
│                 │
│                 │
│                 │
│                 │
│                 │
│                 │
└─────────────────┘
)");
    // All of it dark grey on light grey (g), as the main screen draws it.
    EXPECT_EQ(test_support::attr_picture(p.screen, {{0x78, 'g'}}, jog_box), R"(
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
ggggggggggggggggggg
)");
}

TEST_F(JogPanelTest, OtherKeysDoNothing) {
    for (Key k : {host::key_for_char('<'), host::key_for_char('>'), host::key_for_char('a'),
                  host::key_for_char('U'), host::key_for_char(',', host::mod_alt),
                  host::key_for_char('.', host::mod_ctrl), host::keys::f2, host::keys::pgup,
                  host::keys::enter, host::keys::space})
        op.press(k);
    // Arrows with Ctrl, Alt or Shift, as a terminal sends them.
    host::KeyDecoder decoder;
    std::vector<Key> modified;
    for (std::string_view bytes : {"\x1b[1;5A", "\x1b[1;3A", "\x1b[1;2A", "\x1b[1;2C", "\x1b[1;5C",
                                   "\x1b[1;3D", "\x1b[1;6B", "\x1bO5A"})
        for (char c : bytes) decoder.feed(static_cast<std::uint8_t>(c), 0, modified);
    ASSERT_EQ(modified.size(), 8u);
    for (Key k : modified) op.press(k);
    op.press(host::keys::esc);
    link.jog_panel();
    EXPECT_TRUE(commands().empty());
    // Nothing changed while the keys were read: the screen at the Esc is the one at the first.
    EXPECT_EQ(op.seen.front().screen.cells(), op.seen.back().screen.cells());
    EXPECT_EQ(p.speaker.beeps, 0);
}

TEST_F(JogPanelTest, ASkewIsRefusedWhileAutomaticPolarizationIsOn) {
    st.autopol_enabled = true;
    p.clock.set_us(tick_182_us);
    std::vector<std::pair<std::int64_t, host::CellScreen>> shots;
    p.pump.set_before_wait([&] { shots.emplace_back(p.clock.now_us(), p.screen); });
    op.press(host::key_for_char(',')).press(host::keys::esc);
    link.jog_panel();
    p.pump.set_before_wait(nullptr);

    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(p.speaker.beeps, 1);
    // Shown in red on grey from the beep until half a second after it.
    bool shown = false;
    for (const auto& [at, s] : shots) {
        if (at <= tick_182_us || at >= op.seen[1].at_us) continue;
        EXPECT_EQ(text(s, 16, 46, 15), "AUTOPOL ENABLED") << at;
        EXPECT_TRUE(attrs_are(s, 16, 45, 31, 0x74)) << at;
        shown = true;
    }
    EXPECT_TRUE(shown);
    // The beep's 8 ticks, then 0.5 s; then the line is cleared.
    EXPECT_EQ(op.seen[1].at_us, 10'439'561 + 500'000);
    EXPECT_EQ(text(op.seen[1].screen, 16, 46, 15), std::string(15, ' '));
    // Before any jog of the run, the colour step falls on screen row 1, columns 42 to 46.
    EXPECT_TRUE(attrs_are(op.seen[1].screen, 1, 42, 5, 0x71));
}

// After a refused skew the polls and the colour step are the last jog's.
TEST_F(JogPanelTest, ARefusedSkewRepeatsTheLastJogsPollsAndColourStep) {
    answer(3, '(');  // the polls report automatic polarization on
    answer(1, '(');
    op.press(host::keys::right).press(host::key_for_char('.')).press(host::keys::esc);
    link.jog_panel();
    EXPECT_EQ(commands(), (std::vector<std::string>{"3ES0500", "1", "1", "1"}));
    EXPECT_TRUE(attrs_are(op.seen[2].screen, 6, 55, 5, 0x71));
    EXPECT_EQ(p.speaker.beeps, 1);

    // The memory lasts from one use of the panel to the next.
    peer_writes_at_start = writes().size();
    answer(1, '(');
    op.press(host::key_for_char(',')).press(host::keys::esc);
    link.jog_panel();
    EXPECT_EQ(commands(), (std::vector<std::string>{"1"}));
}

// A jog duration that is not four digits (a file written when a typed duration could come out
// as "05.0", or edited by hand) never goes out: each jog key says so in a pop-up, and the skew,
// which has no duration, still works.
TEST_F(JogPanelTest, AJogDurationThatIsNotFourDigitsIsNeverSent) {
    for (const char* duration : {"05.0", "12.3", "050", "00500", "ab12", " 500", ""}) {
        SCOPED_TRACE(duration);
        settings.jog_duration = duration;
        peer_writes_at_start = writes().size();
        op.seen.clear();
        p.speaker.beeps = 0;
        answer(5);
        op.press(host::keys::up).enter().press(host::key_for_char('.')).press(host::keys::esc);
        link.jog_panel();
        EXPECT_EQ(commands(), (std::vector<std::string>{"4C", "1", "1", "1", "1"}));
        ASSERT_EQ(op.seen.size(), 4u);
        EXPECT_EQ(text(op.seen[1].screen, 16, 46, 28), "ERROR:Set JOG DUR in Config ");
        EXPECT_EQ(text(op.seen[1].screen, 17, 46, 23), "Press ENTER to Continue");
        EXPECT_EQ(text(op.seen[2].screen, 16, 46, 28), std::string(28, ' '));
        EXPECT_EQ(p.speaker.beeps, 1);
        EXPECT_EQ(op.pending(), 0u);
    }
}

TEST_F(JogPanelTest, AFailedJogIsReportedAndThePanelGoesOn) {
    peer.silence();
    answer(1);
    peer.silence();
    op.press(host::keys::down).enter().enter().press(host::keys::esc);
    link.jog_panel();
    EXPECT_EQ(commands(), (std::vector<std::string>{"3DS0500", "1", "1"}));
    EXPECT_EQ(p.speaker.beeps, 2);
    EXPECT_EQ(op.pending(), 0u);
}

}  // namespace
}  // namespace panel
