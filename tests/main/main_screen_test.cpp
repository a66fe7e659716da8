// Start-up and the main screen: the order of the first steps, the screen as a picture, the
// message window, the menu bar, and the exit that gives the screen back.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel_fixture.h"
#include "support/screen_picture.h"

namespace panel {
namespace {

using testing::frame;
using testing::PanelTest;

// Only right for 0 to 99: the tens digit comes from a division and the units from a remainder, so
// 7 gives "07" and 12 gives "12".
std::string two_digits(int i) {
    return std::string(1, static_cast<char>('0' + i / 10)) + static_cast<char>('0' + i % 10);
}

// Adds nothing to the fixture but gives these tests their suite name. GoogleTest builds a new
// object for each test, so the directory, controller model, wire and operator start fresh every
// time.
class MainScreenTest : public PanelTest {};

TEST_F(MainScreenTest, StartUpReadsTheNamesThenPollsOnce) {
    // Queues "e" behind whatever keys the test has scripted, then runs the panel. No other key is
    // scripted here, so the "e" is key 0 and op.seen.at(0) is the screen at the first menu.
    run_to_exit();
    const auto& sats = model().config().satellites;
    // Name 01 is asked for twice: once by itself, then again as the start of the full run. With
    // three satellites the queries would be 01, 01, 02, 03.
    std::vector<testing::Bytes> expected{frame('5', "01")};
    for (std::size_t i = 1; i <= sats.size(); ++i)
        expected.push_back(frame('5', two_digits(static_cast<int>(i))));
    // One status query closes the sequence. The whole vector is compared, so a repeated poll or a
    // query in another order fails the test too.
    expected.push_back(frame('1', ""));
    EXPECT_EQ(wire.frames, expected);
    EXPECT_EQ(p.serial.opens(), 1);
    EXPECT_EQ(p.serial.last_port(), 1);
    EXPECT_EQ(p.serial.last_baud(), 2400);
    EXPECT_TRUE(panel().state().controller.sat_list_loaded);
    EXPECT_EQ(panel().state().dialog.pick_list[3], "EUTELSAT5W");

    // The menu waits with the first status shown.
    const host::CellScreen& s = op.seen.at(0);
    // Rows and columns count from 1, as in the picture of the next tests. The 23 characters are a
    // name field of ten, a blank and the twelve of "ON SATELLITE".
    EXPECT_EQ(text(s, 9, 19, 23), "TELSTAR 11 ON SATELLITE");
    EXPECT_EQ(text(s, 14, 19, 4), "0500");
    EXPECT_EQ(text(s, 16, 19, 7), "ON LINE");
}

TEST_F(MainScreenTest, TheLinkSettingsComeFromTheFile) {
    // Replaces the standard file written by the fixture's constructor. This has to come before
    // run_to_exit(), because the panel is built on first use.
    dir.write("mx8kcfg.tab", "-1,\"2\",\"9600\",\"50\",\"10\"\r\n");
    op.enter().enter();  // nobody answers at address 50: the name query, the status poll
    run_to_exit();
    EXPECT_EQ(p.serial.last_port(), 2);
    EXPECT_EQ(p.serial.last_baud(), 9600);
    // An assertion that stops the test, since the next check indexes frame 0 and an empty vector
    // has none.
    ASSERT_FALSE(wire.frames.empty());
    // The address travels as one character: 50 is the code of '2', as 49 is the code of '1'. The
    // frame() helper always uses '1', so the frame is built directly here.
    EXPECT_EQ(wire.frames[0], protocol::build_frame('2', '5', "01"));
    // The file says "10"; the setting is held as four digits, filled with zeros on the left.
    EXPECT_EQ(panel().state().settings.jog_duration, "0010");
    EXPECT_FALSE(panel().state().controller.sat_list_loaded);
}

// The main screen at the first menu, with the first status shown: the main window with its
// panels and boxes, the menu bar on "Move" and its help line, the message window. Columns 77
// to 80 are never written.
TEST_F(MainScreenTest, TheScreenAtTheFirstMenu) {
    run_to_exit();
    const host::CellScreen& s = op.seen.at(0);
    // The raw string begins with the line break after its opening parenthesis, so the picture must
    // begin with one as well. Any change to the layout has to be made here character by character.
    EXPECT_EQ(test_support::picture(s), R"(
┌─MX8100 Control Panel───────────────────┐┌───Antenna Jog───┐┌───SatList───┐
│ Move  Jog  Polar  Reset  Config  Exit  ││                 ││             │
│ Move to specified satellite            ││                 ││             │
├────────────────────────────────────────┤│                 ││             │
│                                        ││                 ││             │
│                                        ││                 ││             │
├────────────────────────────────────────┤│                 ││             │
│                 POSITION   STATUS      ││                 ││             │
│     Satellite:  TELSTAR 11 ON SATELLITE││                 ││             │
│       Azimuth:  43500                  ││                 ││             │
│     Elevation:  09045                  ││                 ││             │
│  Polarization:     25      H           ││                 ││             │
├────────────────────────────────────────┤└─────────────────┘└─────────────┘
│  Jog Duration:  0500                   │┌────────────────────────────────┐
│       AutoPol:  Disabled               ││                                │
│    Controller:  ON LINE                ││                                │
│                                        ││                                │
└────────────────────────────────────────┘└────────────────────────────────┘
┌──────────────────────────────────────────────────────────────────────────┐
│  Station one                                                             │
│  Call the installer                                                      │
│  Space aborts a move                                                     │
│                                                                          │
│                                                                          │
└──────────────────────────────────────────────────────────────────────────┘
)");
    // . black on light grey   g dark grey (the boxes)   m the menu bar's choice
    // y yellow (the help line)   _ untouched
    const std::map<int, char> colours{
        {0x70, '.'}, {0x78, 'g'}, {0x50, 'm'}, {0x7E, 'y'}, {0x07, '_'}};
    // Checks the attributes, which the text picture cannot show. The choice covers columns 3 to 6,
    // the four letters of "Move", and the help line covers 28 columns from column 3, including its
    // trailing blank.
    EXPECT_EQ(test_support::attr_picture(s, colours), R"(
..........................................gggggggggggggggggggggggggggggggggg____
..mmmm....................................gggggggggggggggggggggggggggggggggg____
..yyyyyyyyyyyyyyyyyyyyyyyyyyyy............gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
..........................................gggggggggggggggggggggggggggggggggg____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
............................................................................____
)");
    EXPECT_FALSE(s.cursor_visible);
}

TEST_F(MainScreenTest, MessagesAreCutAtTheFrameAndShownAsGlyphs) {
    // Longer than the window is wide: text starts in column 4 and the frame stands in column 76,
    // which leaves 72 columns, so eight of the 80 letters must be dropped.
    const std::string long_line(80, 'L');
    // Gives four items. The CR in the middle of the second line ends that item after the 0x07
    // byte, and the backspace then begins the third.
    dir.write("Message.txt", long_line + "\r\n\x1B[2J\x07\x0D\x08 bytes\n\"a, b\"\r\n");
    run_to_exit();
    const host::CellScreen& s = op.seen.at(0);
    EXPECT_EQ(text(s, 20, 4, 72), std::string(72, 'L'));
    // 0xB3 is the vertical frame line in the PC character set. The 73rd letter would land on this
    // cell.
    EXPECT_EQ(s.char_at(20, 76), 0xB3) << "the frame is whole";
    // Five cells: ESC, "[", "2", "J" and 0x07. The sequence is stored as characters and does not
    // clear the screen.
    EXPECT_EQ(text(s, 21, 4, 5), "\x1B[2J\x07");
    EXPECT_EQ(text(s, 22, 4, 8), "\x08 bytes ") << "a CR ends a line, a backspace is a glyph";
    // The quotes are gone but the comma between them has not split the item; the fifth character
    // is the blank behind it.
    EXPECT_EQ(text(s, 23, 4, 5), "a, b ");
}

TEST_F(MainScreenTest, AnEmptyMessageFileLeavesTheWindowBlank) {
    // The file exists but holds nothing. Unlike a missing file this brings no pop-up, so the first
    // key is already the one for the menu.
    dir.write("Message.txt", "");
    run_to_exit();
    for (int row = 20; row <= 24; ++row)
        EXPECT_EQ(text(op.seen.at(0), row, 2, 74), std::string(74, ' ')) << row;
}

TEST_F(MainScreenTest, WithoutAMessageFileTheErrorIsShownAndStartUpGoesOn) {
    // The constructor has already written the file, so it is removed here, before run_to_exit()
    // builds the panel.
    std::filesystem::remove(dir.path() / "Message.txt");
    // A value the check below cannot accept, so the test fails if the action never runs.
    std::size_t frames_at_popup = 99;
    // The action runs just before Enter is pressed, while the pop-up is still waiting. Enter is
    // key 0 and the "e" for the menu is key 1.
    op.then([&] { frames_at_popup = wire.frames.size(); }).enter();
    run_to_exit();
    const host::CellScreen& popup = op.seen.at(0);
    EXPECT_EQ(text(popup, 16, 46, 9), "ERROR: 53");
    EXPECT_EQ(text(popup, 17, 46, 23), "Press ENTER to Continue");
    EXPECT_EQ(text(popup, 1, 3, 20), "MX8100 Control Panel");
    for (int row = 20; row <= 24; ++row) EXPECT_EQ(text(popup, row, 2, 74), std::string(74, ' '));
    EXPECT_EQ(frames_at_popup, 0u) << "the pop-up comes before the port is used";

    // After Enter: the names, the status, the menu.
    const host::CellScreen& menu = op.seen.at(1);
    // The nine cells that held the error text are blank again once Enter is pressed.
    EXPECT_EQ(text(menu, 16, 46, 9), std::string(9, ' '));
    EXPECT_EQ(text(menu, 9, 19, 10), "TELSTAR 11");
    EXPECT_TRUE(panel().state().controller.sat_list_loaded);
    EXPECT_EQ(p.serial.opens(), 1);
}

TEST_F(MainScreenTest, AMoveUnderWayAtStartUpIsWatchedToItsEnd) {
    // Goes straight to the model, past the wire, so the dish is already moving when the panel
    // starts and wire.frames does not hold this command. The name is filled with blanks to ten
    // characters.
    model_command('2', "HHOTBIRD   ");
    run_to_exit();
    const auto& hotbird = model().config().satellites[6];
    EXPECT_EQ(model().az(), hotbird.az);
    EXPECT_EQ(model().el(), hotbird.el);
    // With the dish at rest, start-up sends a single status query. More than three show that the
    // panel kept polling during the move.
    EXPECT_GT(wire.of_code('1').size(), 3u);
    // The operator is first asked for a key when the move is over, so the panel followed it
    // without any key being pressed.
    const host::CellScreen& s = op.seen.at(0);
    EXPECT_EQ(text(s, 9, 19, 23), "HOTBIRD    ON SATELLITE");
    EXPECT_EQ(text(s, 5, 4, 32), std::string(32, ' '));
    EXPECT_EQ(text(s, 6, 4, 32), std::string(32, ' ')) << "the abort prompt is gone";
}

TEST_F(MainScreenTest, TheMenuBarWrapsAndTakesHotKeys) {
    using host::keys::left;
    using host::keys::right;
    // Keys are numbered from 0 in the order scripted: Left 0, Right 1, x 2, p 3, Esc 4, four
    // Rights 5 to 8, Enter 9, Esc 10, and the final "e" 11.
    op.press(left).press(right).type("x").type("p").esc();
    op.press(right, 4);  // from Polar to Exit, and on to Move
    op.enter().esc();    // Move, and out of its pick list
    run_to_exit();
    // Looks at the screen before the given key, which shows the effect of the key before it. The
    // bar's text starts in column 3, so "Exit", at offset 33, is checked from column 36.
    auto highlighted = [this](int key, const char* label, const char* help) {
        const host::CellScreen& s = op.seen.at(static_cast<std::size_t>(key));
        const std::string bar = text(s, 2, 3, 39);
        const auto at = static_cast<int>(bar.find(label));
        EXPECT_TRUE(attrs_are(s, 2, 3 + at, static_cast<int>(std::string_view(label).size()), 0x50))
            << "before key " << key << ": " << label;
        // The help texts are filled with blanks to 28 characters, so leftovers of a longer one
        // would show.
        EXPECT_EQ(text(s, 3, 3, static_cast<int>(std::string_view(help).size())), help);
    };
    highlighted(1, "Exit", "Return to Main Screen       ");  // Left on Move
    highlighted(2, "Move", "Move to specified satellite ");  // Right on Exit
    highlighted(3, "Move", "Move to specified satellite ");  // x: nothing
    EXPECT_EQ(text(op.seen.at(4), 5, 4, 26), "       TOGGLE POLARIZATION") << "p chose Polar";
    highlighted(5, "Polar", "Toggle Antenna Polarization ");  // back on the item chosen last
    highlighted(8, "Exit", "Return to Main Screen       ");
    highlighted(9, "Move", "Move to specified satellite ");
    EXPECT_EQ(text(op.seen.at(10), 5, 4, 26), "        AUTO MOVE         ") << "Enter chose Move";
    // Both dialogs were left with Esc, so no command may have gone out; '2' is the code that
    // starts a move.
    EXPECT_EQ(wire.of_code('4').size(), 0u);
    EXPECT_EQ(wire.of_code('2').size(), 0u);
}

TEST_F(MainScreenTest, ExitGivesBackTheScreenUnderBothWindows) {
    fill_pattern();
    // A copy taken before the panel is built and draws anything. Only its cells are compared
    // later; the cursor is checked against the values set below.
    const host::CellScreen before = p.screen;
    // The menu hides the cursor, so it has to start visible for its return to be noticed.
    p.screen.cursor_visible = true;
    p.screen.cursor_row = 12;
    p.screen.cursor_col = 34;
    op.type("j").esc();  // the jog box lit and greyed again
    run_to_exit();
    EXPECT_EQ(p.screen.cells(), before.cells());
    EXPECT_TRUE(p.screen.cursor_visible);
    EXPECT_EQ(p.screen.cursor_row, 12);
    EXPECT_EQ(p.screen.cursor_col, 34);
    EXPECT_EQ(panel().screen().window_level(), 0);
    EXPECT_FALSE(panel().link().port_open());
    EXPECT_EQ(panel().farewell(), "");
}

}  // namespace
}  // namespace panel
