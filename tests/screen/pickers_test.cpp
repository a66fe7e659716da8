/*
 * Drives the two pickers of the screen, the scrolling list in a window and the menu bar, with
 * queued keys, and checks both the result and what was drawn. The keys are queued before the call,
 * which takes them one by one; if they run out before the picker returns, the wait throws
 * host::Stalled, and some tests use this to look at a picker that has not finished. Screens
 * recorded at the waits show each step in between. The list counts its entries from 1 and the menu
 * bar its items from 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen_fixture.h"
#include "support/screen_picture.h"

namespace panel {
namespace {

using host::Key;
using host::make_cell;
namespace keys = host::keys;

// The satellite list as the control panel shows it: rows 1 to 13, columns 62 to 76.
constexpr int list_row = 1, list_col = 62;
// Column 62 is the frame, 63 the pointer, 64 a blank and 65 to 75 the name.
constexpr int pointer_col = list_col + 1, entry_col = list_col + 3;
// Row 1 is the top of the frame and row 2 is blank, so the eight entries are on rows 3 to 10.
constexpr int first_entry_row = list_row + 2;

// Base of the list tests: press() queues the keys, then run() opens the list and returns when one
// of them ends it. The static helpers read the pointer and the names back from a recorded screen.
class ListTest : public testing::ScreenTest {
  protected:
    // count may be smaller than the number of names: it limits what can be selected, not what is
    // shown. The result is the entry's number, or 0 after Esc.
    int run(std::vector<std::string> names, int count) {
        items = std::move(names);
        int selection = 1;
        scr.select_from_list(list_row, list_col, 10, 15, colour::blue, colour::light_grey,
                             colour::red, colour::light_grey, frame::single, 0, 1, "SatList", items,
                             count, selection);
        return selection;
    }
    void press(const std::vector<Key>& ks) {
        for (const Key& k : ks) p.keys.press(k);
    }

    // The visible row (1 to 8) of the pointer, 0 when there is none.
    static int pointer_line(const host::CellScreen& s) {
        int line = 0;
        // Goes on after a hit, so that a second pointer left behind by a move is noticed.
        for (int i = 1; i <= 8; ++i) {
            if (s.char_at(first_entry_row + i - 1, pointer_col) == list_pointer) {
                EXPECT_EQ(line, 0) << "two pointers";
                EXPECT_EQ(s.attr_at(first_entry_row + i - 1, pointer_col), 0x74);
                line = i;
            }
        }
        return line;
    }
    // The eight visible entries, trailing blanks removed.
    static std::vector<std::string> shown(const host::CellScreen& s) {
        std::vector<std::string> out;
        for (int i = 0; i < 8; ++i) {
            std::string t = s.text(first_entry_row + i, entry_col, 11);
            // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // text is erased. "SAT01" and six blanks are erased from index 5 on.
            t.erase(t.find_last_not_of(' ') + 1);
            out.push_back(t);
        }
        return out;
    }

    std::vector<std::string> items;
};

// Entries 1..n named SAT01..; items[0] is not an entry.
std::vector<std::string> sats(int n) {
    // The unused element at index 0 puts entry n at index n.
    std::vector<std::string> v{""};
    for (int i = 1; i <= n; ++i) v.push_back((i < 10 ? "SAT0" : "SAT") + std::to_string(i));
    return v;
}
// The names expected in the window, both ends included and without the unused first element.
std::vector<std::string> sat_range(int first, int last) {
    std::vector<std::string> v;
    for (int i = first; i <= last; ++i) v.push_back((i < 10 ? "SAT0" : "SAT") + std::to_string(i));
    return v;
}

// n presses of a key, then one of another.
std::vector<Key> repeated(const Key& k, int n, const Key& then) {
    std::vector<Key> v(static_cast<std::size_t>(n), k);
    v.push_back(then);
    return v;
}

TEST_F(ListTest, SelectionFollowsTheArrowsWithoutWrapping) {
    struct Case {
        const char* name;
        int count;
        std::vector<Key> keys;
        int selection;
    };
    // Nineteen Downs lead from entry 1 to entry 20, and the other six of the 25 change nothing.
    // With no entries Enter still leaves the selection at 1, so a caller has to look at the count
    // before using it as an index.
    const std::vector<Case> cases = {
        {"three, two downs", 3, {keys::down, keys::down, keys::enter}, 3},
        {"three, down past the end", 3, {keys::down, keys::down, keys::down, keys::enter}, 3},
        {"up on the first", 3, {keys::up, keys::enter}, 1},
        {"down and back", 3, {keys::down, keys::up, keys::enter}, 1},
        {"twenty, all the way down", 20, repeated(keys::down, 25, keys::enter), 20},
        {"no entries", 0, {keys::down, keys::enter}, 1},
        {"esc", 20, {keys::down, keys::down, keys::esc}, 0},
        {"other keys", 3, {keys::right, host::key_for_char('x'), keys::pgdn, keys::enter}, 1},
    };
    for (const Case& c : cases) {
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        for (const Key& k : c.keys) fp.keys.press(k);
        const auto names = sats(c.count);
        int selection = 1;
        s.select_from_list(list_row, list_col, 10, 15, 1, 7, 4, 7, 1, 0, 1, "SatList", names,
                           c.count, selection);
        EXPECT_EQ(selection, c.selection) << c.name;
        EXPECT_EQ(fp.keys.pending(), 0u) << c.name;
        EXPECT_EQ(s.window_level(), 0) << c.name;
    }
}

// Three of the five names count as entries. D and E are drawn all the same, but the third Down
// leaves the pointer on GALAXY 3.
TEST_F(ListTest, ShortListMovesThePointerAndShowsTheFollowingTableEntries) {
    testing::PresentedScreens presented(p);
    press({keys::down, keys::down, keys::down, keys::enter});
    EXPECT_EQ(run({"", "ASTRA 1", "HOTBIRD", "GALAXY 3", "D", "E"}, 3), 3);
    const auto waits = presented.at_key_waits();
    ASSERT_EQ(waits.size(), 4u);
    const std::vector<int> lines = {1, 2, 3, 3};
    for (std::size_t i = 0; i < waits.size(); ++i) {
        EXPECT_EQ(pointer_line(waits[i]), lines[i]) << "before key " << i;
        EXPECT_EQ(shown(waits[i]), (std::vector<std::string>{"ASTRA 1", "HOTBIRD", "GALAXY 3", "D",
                                                             "E", "", "", ""}));
    }
    // After one Down: the pointer on the second entry, in red (r); the window, its title, the
    // entries and the cell the pointer left blue on light grey (b).
    const test_support::Region list{list_row, list_col, list_row + 12, list_col + 14};
    EXPECT_EQ(test_support::picture(waits[1], list), R"(
┌───SatList───┐
│             │
│  ASTRA 1    │
│► HOTBIRD    │
│  GALAXY 3   │
│  D          │
│  E          │
│             │
│             │
│             │
│             │
│             │
└─────────────┘
)");
    EXPECT_EQ(test_support::attr_picture(waits[1], {{0x71, 'b'}, {0x74, 'r'}}, list), R"(
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
brbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
bbbbbbbbbbbbbbb
)");
}

// Sixteen arrows and Enter make 17 waits. The selected entry is the first visible one plus the
// pointer's line less 1: after eight Downs 2 + 8 - 1 = 9, after seven Ups 2 + 1 - 1 = 2. Only the
// eighth Up brings entry 1 back into view.
TEST_F(ListTest, LongListScrollsOnlyWhenThePointerIsOnTheFirstOrLastRow) {
    testing::PresentedScreens presented(p);
    press(std::vector<Key>(8, keys::down));
    press(std::vector<Key>(8, keys::up));
    press({keys::enter});
    EXPECT_EQ(run(sats(20), 20), 1);
    const auto waits = presented.at_key_waits();
    ASSERT_EQ(waits.size(), 17u);
    EXPECT_EQ(pointer_line(waits[0]), 1);
    EXPECT_EQ(shown(waits[0]), sat_range(1, 8));
    EXPECT_EQ(pointer_line(waits[7]), 8);  // seven downs: the pointer reached the last row
    EXPECT_EQ(shown(waits[7]), sat_range(1, 8));
    EXPECT_EQ(pointer_line(waits[8]), 8);  // the eighth scrolled by one: entry 9 selected
    EXPECT_EQ(shown(waits[8]), sat_range(2, 9));
    EXPECT_EQ(pointer_line(waits[15]), 1);  // seven ups: back on the first row, no scrolling
    EXPECT_EQ(shown(waits[15]), sat_range(2, 9));
    EXPECT_EQ(pointer_line(waits[16]), 1);  // the eighth scrolled back
    EXPECT_EQ(shown(waits[16]), sat_range(1, 8));
}

TEST_F(ListTest, EscLeavesTheScreenAsItWas) {
    // On an empty screen a cell that was blanked instead of restored would go unnoticed; the
    // pattern shows it.
    fill_pattern();
    const auto before = p.screen.cells();
    press({keys::down, keys::esc});
    EXPECT_EQ(run(sats(5), 5), 0);
    EXPECT_EQ(p.screen.cells(), before);
    EXPECT_EQ(scr.window_level(), 0);
}

TEST_F(ListTest, WindowIsClosedWhenTheWaitIsCutShort) {
    fill_pattern();
    const auto before = p.screen.cells();
    // No key is queued, so the first wait throws out of the list. The window has to be closed on
    // this way out too, or its level stays raised and the cells under it are lost.
    EXPECT_THROW(run(sats(5), 5), host::Stalled);
    EXPECT_EQ(scr.window_level(), 0);
    EXPECT_EQ(p.screen.cells(), before);
}

TEST_F(ListTest, ControlBytesInANameShowAsGlyphs) {
    testing::PresentedScreens presented(p);
    press({keys::enter});
    // The seven bytes must take one cell each. If they were carried out, BEL would beep and CR and
    // LF would move the output, which the checks below would show.
    run({"", "\x1b[2J\a\r\n"}, 1);
    const auto waits = presented.at_key_waits();
    ASSERT_EQ(waits.size(), 1u);
    const std::string name = "\x1b[2J\a\r\n";
    EXPECT_EQ(waits[0].text(first_entry_row, entry_col, 7), name);
    EXPECT_EQ(waits[0].text(first_entry_row + 1, entry_col, 7), std::string(7, ' '));
    EXPECT_EQ(p.speaker.beeps, 0);
}

// The control panel's main menu.
const std::vector<MenuItem> main_menu = {
    {"Move", "Move to specified satellite ", 'M'},   {"Jog", "Activate Jog Control Panel   ", 'J'},
    {"Polar", "Toggle Antenna Polarization ", 'P'},  {"Reset", "Reset Antenna Drive Circuit ", 'R'},
    {"Config", "Setup MX8100A Controller    ", 'C'}, {"Exit", "Return to Main Screen       ", 'E'},
};
// First column of each label on row 2 when the bar starts at column 3.
constexpr int label_col[] = {3, 9, 14, 21, 28, 36};

using MenuTest = testing::ScreenTest;

// Checks the bar on row 2 and the help on row 3. Only the label itself is highlighted, not the two
// blanks after it: the labels' 27 letters and 12 blanks make the 39 cells.
void expect_bar(const host::CellScreen& s, int selected, const std::string& where) {
    EXPECT_EQ(s.text(2, 3, 39), "Move  Jog  Polar  Reset  Config  Exit  ") << where;
    for (int i = 0; i < 6; ++i) {
        const int len = static_cast<int>(main_menu[i].label.size());
        for (int c = label_col[i]; c < label_col[i] + len; ++c)
            EXPECT_EQ(s.attr_at(2, c), i == selected ? 0x50 : 0x70) << where << " item " << i;
        EXPECT_EQ(s.attr_at(2, label_col[i] + len), 0x70) << where;
        EXPECT_EQ(s.attr_at(2, label_col[i] + len + 1), 0x70) << where;
    }
    const std::string& help = main_menu[selected].help;
    EXPECT_EQ(s.text(3, 3, static_cast<int>(help.size())), help) << where;
    EXPECT_EQ(s.attr_at(3, 3), 0x7E) << where;
    EXPECT_FALSE(s.cursor_visible) << where;
}

TEST_F(MenuTest, BarShowsTheWordsWithTheSelectedOneHighlightedAndItsHelpLine) {
    p.console.textattr(0x1F);
    scr.draw_menu_bar(main_menu, 2, 3, 2, 5);
    expect_bar(p.screen, 2, "Polar");
    // Drawing does not give the caller's 0x1F back; the console is left at 0x70.
    EXPECT_EQ(p.console.attr(), 0x70);
    // The bar covers columns 3 to 41, so column 42 must be untouched.
    EXPECT_EQ(p.screen.char_at(2, 42), ' ');
    EXPECT_EQ(p.screen.attr_at(2, 42), 0x07);
}

TEST_F(MenuTest, ArrowsMoveAndWrapEnterConfirmsHotKeysChooseAtOnce) {
    struct Case {
        const char* name;
        int start;
        std::vector<Key> keys;
        int chosen;
        // A hot key returns without Enter, so after j the Right stays in the queue.
        std::size_t unread;
    };
    const auto ch = [](char c) { return host::key_for_char(static_cast<std::uint8_t>(c)); };
    // The arrows have no character, and their scan codes must not be read as one: Right is 77, the
    // code of M, and Down is 80, the code of P. From Polar, Right has to lead to Reset, index 3,
    // and not choose Move; from Move, Down must not choose Polar.
    const std::vector<Case> cases = {
        {"left on the first wraps", 0, {keys::left, keys::enter}, 5, 0},
        {"right on the last wraps", 5, {keys::right, keys::enter}, 0, 0},
        {"right is not the M key", 2, {keys::right, keys::enter}, 3, 0},
        {"there and back", 2, {keys::right, keys::right, keys::left, keys::enter}, 3, 0},
        {"lower-case hot key returns at once", 0, {ch('j'), keys::right}, 1, 1},
        {"upper-case hot key", 3, {ch('E')}, 5, 0},
        {"p chooses Polar", 0, {ch('p')}, 2, 0},
        {"up, down and others do nothing",
         0,
         {keys::up, keys::down, ch('x'), keys::f2, keys::enter},
         0,
         0},
        {"enter keeps the start", 4, {keys::enter}, 4, 0},
    };
    for (const Case& c : cases) {
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        for (const Key& k : c.keys) fp.keys.press(k);
        int selected = c.start;
        s.menu_bar_select(main_menu, 2, 3, selected, 5);
        EXPECT_EQ(selected, c.chosen) << c.name;
        EXPECT_EQ(fp.keys.pending(), c.unread) << c.name;
        expect_bar(fp.screen, c.chosen, c.name);
    }
}

TEST_F(MenuTest, LeftOnTheFirstHighlightsTheLastWithoutChoosingIt) {
    testing::PresentedScreens presented(p);
    p.keys.press(keys::left);
    int selected = 0;
    // The wait for a second key throws, which shows that Left alone did not return, though the bar
    // already highlights Exit.
    EXPECT_THROW(scr.menu_bar_select(main_menu, 2, 3, selected, 5), host::Stalled);
    expect_bar(p.screen, 5, "after left");
}

TEST_F(MenuTest, KeyThatChoosesNothingRedrawsTheBar) {
    for (const Key& k : {host::key_for_char('x'), keys::up, keys::down, keys::f3}) {
        host::testing::FakePlatform fp;
        Screen s{fp.platform};
        fp.keys.press(k).press(keys::enter);
        std::optional<host::CellScreen> after_key;
        // While the bar waits for the first key, something else writes over it.
        fp.pump.set_before_wait([&] {
            // Two keys pending is the first wait, where the bar is spoiled. One pending means that
            // the first key has been handled; without a redraw the screen kept then would still
            // show the X's.
            if (fp.keys.pending() == 2) s.QFILL(2, 1, 2, 80, 'X', 0x07);
            if (fp.keys.pending() == 1) after_key = fp.screen;
        });
        int selected = 1;
        s.menu_bar_select(main_menu, 2, 3, selected, 5);
        EXPECT_EQ(selected, 1);
        // Empty if the second wait never came, so the test stops before reading it.
        ASSERT_TRUE(after_key);
        expect_bar(*after_key, 1, "after key " + std::to_string(k.scan));
    }
}

// The last index counts from 0: six items allow at most 5, and an empty menu not even 0. No key is
// queued, so a call that went on to wait would throw Stalled instead and fail the test.
TEST_F(MenuTest, LastIndexOutsideTheTableIsRefused) {
    int selected = 0;
    EXPECT_THROW(scr.menu_bar_select(main_menu, 2, 3, selected, 6), ScreenError);
    EXPECT_THROW(scr.menu_bar_select({}, 2, 3, selected, 0), ScreenError);
}

}  // namespace
}  // namespace panel
