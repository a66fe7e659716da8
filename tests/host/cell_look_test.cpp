// What the panel's colours keep apart stays apart on every kind of terminal, decided from the
// terminal's capabilities: a table over terminfo entries with colours, with eight colours and
// with none.
#include "host/term/cell_look.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// The panel's attributes, by what they show.
namespace panel_attr {
constexpr std::uint8_t panel = 0x70;          // black on light grey: windows, fields, menu items
constexpr std::uint8_t menu_selected = 0x50;  // black on magenta
constexpr std::uint8_t highlight = 0x7E;      // yellow: the field being edited, the jog key sent
constexpr std::uint8_t jog_normal = 0x71;     // blue: the jog panel, the pick list's entries
constexpr std::uint8_t list_pointer = 0x74;   // red: the pick list's pointer, a warning
constexpr std::uint8_t popup = 0xF4;          // blinking red: the pop-up line
constexpr std::uint8_t greyed = 0x78;         // dark grey: the boxes not in use
constexpr std::uint8_t hidden = 0x77;         // light grey on light grey
}  // namespace panel_attr

struct Entry {
    const char* term;
    int colours;  // 0: none
    bool dim;
    bool blink;
};

void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.term;
}

class LookTable : public ::testing::TestWithParam<Entry> {
  protected:
    void SetUp() override {
        auto caps = TerminalCaps::load(GetParam().term);
        ASSERT_TRUE(caps) << caps.reason();
        can.emplace(*caps);
    }
    Look of(std::uint8_t attr) const { return look_for(attr, *can); }
    std::optional<LookAbilities> can;
};

TEST_P(LookTable, KeepsApartWhatTheColoursKeepApart) {
    using namespace panel_attr;
    const Entry& e = GetParam();
    ASSERT_EQ(can->colours >= 8, e.colours >= 8);
    EXPECT_NE(of(menu_selected), of(panel)) << "the selected menu item";
    EXPECT_NE(of(highlight), of(panel)) << "the field being edited";
    EXPECT_NE(of(highlight), of(jog_normal)) << "the jog key being sent";
    EXPECT_NE(of(list_pointer), of(jog_normal)) << "the pick list's pointer";
    EXPECT_NE(of(popup), of(panel)) << "the pop-up line";
    EXPECT_NE(of(popup), of(list_pointer)) << "the pop-up line against a warning";
    if (e.blink) {
        EXPECT_TRUE(of(popup).attrs & look::blink);
    }
    EXPECT_FALSE(of(panel).hidden);
}

TEST_P(LookTable, GreyedBoxesAreNeverBrighterThanThePanel) {
    using namespace panel_attr;
    const Entry& e = GetParam();
    const Look grey = of(greyed), normal = of(panel);
    if (e.colours >= 16) {
        EXPECT_EQ(grey.fg, 8);  // dark grey
        EXPECT_FALSE(grey.attrs & look::bold);
    } else if (e.colours >= 8) {
        // Dark grey is black made bright, and eight colours make it bright with bold.
        EXPECT_EQ(grey.fg, 0);
        EXPECT_TRUE(grey.attrs & look::bold);
    } else {
        EXPECT_FALSE(grey.attrs & look::bold);
        EXPECT_EQ(grey.attrs & ~look::dim, normal.attrs) << "only dim may be added";
        EXPECT_EQ((grey.attrs & look::dim) != 0, e.dim);
    }
}

TEST_P(LookTable, BrightColoursWithEightAreBold) {
    using namespace panel_attr;
    const Entry& e = GetParam();
    if (e.colours < 8) {
        EXPECT_TRUE(of(hidden).hidden) << "text in its background's colour stays unseen";
        return;
    }
    const Look yellow = of(highlight);
    if (e.colours >= 16) {
        EXPECT_EQ(yellow.fg, 11);
    } else {
        EXPECT_EQ(yellow.fg, 3);
        EXPECT_TRUE(yellow.attrs & look::bold);
    }
    EXPECT_EQ(yellow.bg, 7);
    EXPECT_EQ(of(menu_selected).bg, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, LookTable,
    ::testing::Values(Entry{"vt100", 0, false, true}, Entry{"vt220", 0, false, true},
                      Entry{"vt320", 0, false, true}, Entry{"xterm-mono", 0, false, false},
                      Entry{"wy85", 0, true, true}, Entry{"att4425", 0, true, true},
                      Entry{"linux", 8, true, true}, Entry{"screen", 8, true, true},
                      Entry{"ansi", 8, false, true}, Entry{"xterm-256color", 256, true, true},
                      Entry{"tmux-256color", 256, true, true}),
    [](const auto& info) {
        std::string n = info.param.term;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

}  // namespace
}  // namespace host
