// The configuration window: the first start, the fields and the keys that move between them,
// the file written afterwards, and the port opened again.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "panel_fixture.h"
#include "support/screen_picture.h"

namespace panel {
namespace {

using host::keys::down;
using host::keys::esc;
using host::keys::space;
using host::keys::up;
using testing::PanelTest;

class ConfigurationTest : public PanelTest {};

TEST_F(ConfigurationTest, AFirstStartAsksForTheSettingsBeforeTheMainScreen) {
    // The leading 0 marks the settings as not yet confirmed, and that brings up the window at the
    // start. Accepting turns it into -1, as the file read back below shows.
    dir.write("mx8kcfg.tab", "0,\"1\",\"2400\",\"49\",\"0500\"\r\n");
    int opens_while_configuring = -1;
    // The callback runs at its place in the key script, before the Enter, and so sees the number
    // of opens while the window is still up. The -1 it starts from would show that the callback
    // did not run.
    op.then([&] { opens_while_configuring = p.serial.opens(); }).enter();
    run_to_exit();
    EXPECT_EQ(opens_while_configuring, 0);

    // The window alone: no main window and no message window yet; the port field is edited.
    const host::CellScreen& s = op.seen.at(0);
    EXPECT_EQ(test_support::picture(s), R"(



         ┌─MX8K CONFIGURATION─────────┐
         │                            │
         │  PORT #:    1              │
         │  DATA RATE: 2400           │
         │  ADDRESS:   49             │
         │  JOG DUR:   0500           │
         ├────────────────────────────┤
         │  SPACE BAR:  MOVE DOWN     │
         │  ESCAPE:     MOVE UP/EXIT  │
         │  ENTER:      ACCEPT/EXIT   │
         │  ↑ ↓:        SELECT VALUE  │
         │                            │
         └────────────────────────────┘









)");
    // . black on light grey   y yellow (the key names, the field edited)
    EXPECT_EQ(test_support::attr_picture(s, {{0x70, '.'}, {0x7E, 'y'}}, {4, 10, 16, 39}), R"(
..............................
..............................
..............y...............
..............................
..............................
..............................
..............................
...yyyyyyyyyy.................
...yyyyyyyyyy.................
...yyyyyyyyyy.................
...yyyyyyyyyy.................
..............................
..............................
)");

    // Accepting without an edit changes the flag and nothing else.
    EXPECT_EQ(dir.read("mx8kcfg.tab"), "-1,\"1\",\"2400\",\"49\",\"0500\"\r\n");
    EXPECT_EQ(text(op.seen.at(1), 1, 3, 20), "MX8100 Control Panel");
    EXPECT_EQ(p.serial.opens(), 1);
}

TEST_F(ConfigurationTest, AFileFromADosMachineIsWrittenBackUnderItsOwnName) {
    // The fixture's lower-case files have to go first: an exact spelling is preferred to another
    // case, so the capitals would not be looked at.
    std::filesystem::remove(dir.path() / "mx8kcfg.tab");
    std::filesystem::remove(dir.path() / "Message.txt");
    dir.write("MX8KCFG.TAB", "0,1,2400,49,0500\r\n");
    dir.write("MESSAGE.TXT", "Old station\r\n");
    op.enter();
    run_to_exit();
    // The list is complete, so a second configuration file in lower case beside the old one would
    // fail here.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"MESSAGE.TXT", "MX8KCFG.TAB"}));
    EXPECT_EQ(dir.read("MX8KCFG.TAB"), "-1,\"1\",\"2400\",\"49\",\"0500\"\r\n");
    EXPECT_EQ(text(op.seen.at(1), 20, 4, 11), "Old station");
}

// One run of the window, opened from the menu: the file before it, the keys pressed in it and the
// file after it. The pop-up counts are needed because a pop-up takes an Enter from the same
// script.
struct EditCase {
    const char* what;
    std::string_view file;
    std::vector<host::Key> keys;  // in the window, from the port field
    std::string_view written;
    // Enter for the pop-ups of a controller that does not answer at the other address.
    int popups_before = 0, popups_after = 0;
};

// Space moves down a field and goes round after the fourth; Escape moves up and leaves from the
// first; the arrows change the value. Each row gives the keys and the whole file expected after
// them.
TEST_F(ConfigurationTest, TheFieldsAndTheKeysThatMoveBetweenThem) {
    using host::keys::enter;
    const std::string_view standard = testing::standard_config;
    // The data rate starts from the first choice in its list, whatever it shows. With 2400 shown,
    // Down goes round to 9600, and two Ups give 4800 because the first of them lands on 2400. For
    // the address, the simulated controller answers at 49, so 111 in the file costs two pop-ups
    // before the window and 111 chosen in the window costs one after it.
    const EditCase cases[] = {
        {"Enter on the first field keeps everything", standard, {enter}, standard},
        {"Escape on the first field leaves too", standard, {esc}, standard},
        {"Up on the port", standard, {up, enter}, "-1,\"2\",\"2400\",\"49\",\"0500\"\r\n"},
        {"the data rate steps from its first choice, not from the value shown",
         standard,
         {space, down, enter},
         "-1,\"1\",\"9600\",\"49\",\"0500\"\r\n"},
        {"Escape on the data rate goes back to the port and keeps the rate chosen",
         standard,
         {space, up, up, esc, up, esc},
         "-1,\"2\",\"4800\",\"49\",\"0500\"\r\n"},
        {"Space on the jog duration goes round to the port",
         standard,
         {space, space, space, space, up, enter},
         "-1,\"2\",\"2400\",\"49\",\"0500\"\r\n"},
        {"the address goes round from 111 to 49",
         "-1,\"1\",\"2400\",\"111\",\"0500\"\r\n",
         {space, space, up, enter},
         "-1,\"1\",\"2400\",\"49\",\"0500\"\r\n",
         2,
         0},
        {"the address goes round from 49 to 111",
         standard,
         {space, space, down, enter},
         "-1,\"1\",\"2400\",\"111\",\"0500\"\r\n",
         0,
         1},
        {"the jog duration goes round from 0010 to 1000",
         "-1,\"1\",\"2400\",\"49\",\"0010\"\r\n",
         {space, space, space, down, enter},
         "-1,\"1\",\"2400\",\"49\",\"1000\"\r\n"},
        {"the jog duration goes round from 1000 to 0010",
         "-1,\"1\",\"2400\",\"49\",\"1000\"\r\n",
         {space, space, space, up, enter},
         "-1,\"1\",\"2400\",\"49\",\"0010\"\r\n"},
        {"a jog duration of fewer digits is padded",
         "-1,1,2400,49,50\r\n",
         {enter},
         "-1,\"1\",\"2400\",\"49\",\"0050\"\r\n"},
    };
    // Each case has its own directory, platform, controller and panel, so neither keys nor port
    // counts carry over to the next.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir d;
        d.write("mx8kcfg.tab", c.file);
        d.write("Message.txt", "");
        host::testing::FakePlatform fp;
        sim::testing::SimPeer peer;
        fp.serial.connect(&peer);
        testing::Operator o(fp);
        // The whole script is queued before start_up, which returns when the panel ends. Its order
        // is the pop-ups at the start, "c" for the window, the keys of the case, the pop-ups after
        // the port is opened again, and "e" to leave. A count of 0 queues nothing.
        o.press(host::keys::enter, c.popups_before).type("c");
        for (const host::Key& k : c.keys) o.press(k);
        o.press(host::keys::enter, c.popups_after).type("e");
        ControlPanel cp(fp.platform, PanelFiles::in(d.path()));
        // A script that is too short makes the panel wait for a key that does not come, which the
        // platform reports as Stalled. Catching it here fails this case and lets the others run.
        try {
            EXPECT_EQ(cp.start_up(), 0);
        } catch (const host::Stalled&) {
            ADD_FAILURE() << "the panel waits for more keys";
        }
        EXPECT_EQ(d.read("mx8kcfg.tab"), c.written);
        // No key may be left over. Together with the catch above this fixes the number of keys
        // exactly: one pop-up too many or too few is noticed.
        EXPECT_EQ(o.pending(), 0u);
    }
}

// Values edited by hand into the file that their fields cannot hold: each shows inside its
// field, stepping from one starts at an end of the range, an edit that would leave a value the
// field cannot hold is refused with the bell, and a value left alone is written back as read.
TEST_F(ConfigurationTest, AValueTheFieldCannotHoldShowsInsideItAndIsNeverMade) {
    using host::keys::backspace;
    using host::keys::del;
    using host::keys::enter;
    using host::keys::tab;
    struct Case {
        const char* what;
        // The text leaves out the flag. The loop puts "0," in front for the file read, so the
        // window opens by itself and no "c" is needed, and "-1," in front of the text expected
        // afterwards.
        std::string_view values;  // port, rate, address, duration as the file holds them
        std::vector<host::Key> keys;
        // The four fields and what is right of them up to the frame, at the last key.
        std::array<std::string_view, 4> shown;
        std::string_view written;
        int beeps;  // -1: not counted (a controller at an address nobody chose beeps)
    };
    // Two kinds of case matter here. A step from a value outside the range goes to an end of it:
    // 1005 gives 1000 on Down and 0010 on Up. A refused edit brings the old value back and keeps
    // the cursor in its field, so those scripts need one more key: the first Enter rings the bell
    // and the second accepts.
    const Case cases[] = {
        {"a data rate longer than its field",
         R"("1","12345","49","0500")",
         {enter},
         {"1", "1234", "49", "0500"},
         R"("1","12345","49","0500")",
         -1},
        {"a data rate out of the list steps to choice 2",
         R"("1","12345","49","0500")",
         {space, up, enter},
         {"1", "2400", "49", "0500"},
         R"("1","2400","49","0500")",
         0},
        {"a jog duration above the range steps up to the lowest",
         R"("1","2400","49","99999")",
         {space, space, space, up, enter},
         {"1", "2400", "49", "0010"},
         R"("1","2400","49","0010")",
         0},
        {"a jog duration above the range steps down to the highest",
         R"("1","2400","49","1005")",
         {space, space, space, down, enter},
         {"1", "2400", "49", "1000"},
         R"("1","2400","49","1000")",
         0},
        {"a jog duration with a point steps up to the lowest",
         R"("1","2400","49","05.0")",
         {space, space, space, up, enter},
         {"1", "2400", "49", "0010"},
         R"("1","2400","49","0010")",
         0},
        {"an address that is no number steps up to the lowest",
         R"("1","2400","zz","0500")",
         {space, space, up, enter},
         {"1", "2400", "49", "0500"},
         R"("1","2400","49","0500")",
         0},
        {"a negative address steps up to the lowest",
         R"("1","2400","-49","0500")",
         {space, space, up, enter},
         {"1", "2400", "49", "0500"},
         R"("1","2400","49","0500")",
         0},
        {"an address below the range steps down to the highest",
         R"("1","2400","5","0500")",
         {space, space, down, enter},
         {"1", "2400", "111", "0500"},
         R"("1","2400","111","0500")",
         -1},
        {"an address above the range, longer than its field",
         R"("1","2400","12345","0500")",
         {space, space, down, enter},
         {"1", "2400", "111", "0500"},
         R"("1","2400","111","0500")",
         -1},
        {"an address with a fraction steps up to the lowest",
         R"("1","2400","50.5","0500")",
         {space, space, up, enter},
         {"1", "2400", "49", "0500"},
         R"("1","2400","49","0500")",
         0},
        {"an address that is no number, left alone",
         R"("1","2400","zz","0500")",
         {enter},
         {"1", "2400", "zz", "0500"},
         R"("1","2400","zz","0500")",
         -1},
        {"Del on the port is refused",
         R"("1","2400","49","0500")",
         {del, enter, enter},
         {"1", "2400", "49", "0500"},
         R"("1","2400","49","0500")",
         1},
        {"Del and Tab on the data rate are refused at Enter",
         R"("1","2400","49","0500")",
         {space, del, tab, enter, enter},
         {"1", "2400", "49", "0500"},
         R"("1","2400","49","0500")",
         1},
        {"Del on the address is refused at Space",
         R"("1","2400","49","0500")",
         {space, space, del, space, enter},
         {"1", "2400", "49", "0500"},
         R"("1","2400","49","0500")",
         1},
        {"Backspace on the jog duration is refused",
         R"("1","2400","49","1000")",
         {space, space, space, host::keys::right, backspace, enter, enter},
         {"1", "2400", "49", "1000"},
         R"("1","2400","49","1000")",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir d;
        d.write("mx8kcfg.tab", "0," + std::string(c.values) + "\r\n");
        d.write("Message.txt", "");
        host::testing::FakePlatform fp;
        sim::testing::SimPeer peer;
        fp.serial.connect(&peer);
        testing::Operator o(fp);
        for (const host::Key& k : c.keys) o.press(k);
        o.type("e");
        ControlPanel cp(fp.platform, PanelFiles::in(d.path()));
        // A stall is no failure in this test. With an address at which no controller answers, a
        // pop-up waits for an Enter that the script does not hold, but by then the window is
        // closed and the file written, and those are what is compared.
        try {
            cp.start_up();
        } catch (const host::Stalled&) {
        }
        // The run may have ended early, so the length is checked before the list is indexed.
        ASSERT_GE(o.seen.size(), c.keys.size());
        // This is the screen that the last key met, so it shows what the keys before it did. For
        // {space, up, enter} that is the data rate after the Up, with the window still open.
        const host::CellScreen& last = o.seen.at(c.keys.size() - 1);
        for (int i = 0; i < 4; ++i) {
            const std::string field(c.shown[static_cast<std::size_t>(i)]);
            // Fifteen columns from 24 reach up to the frame at 39. Padding the expected text to
            // that width catches a digit left behind by a longer value, such as the 5 of 12345.
            EXPECT_EQ(text(last, 6 + i, 24, 15), field + std::string(15 - field.size(), ' ')) << i;
            EXPECT_EQ(last.char_at(6 + i, 39), 0xB3) << "the frame at row " << 6 + i;
        }
        EXPECT_EQ(d.read("mx8kcfg.tab"), "-1," + std::string(c.written) + "\r\n");
        if (c.beeps >= 0) {
            EXPECT_EQ(fp.speaker.beeps, c.beeps);
        }
    }
}

// Digits typed into the jog duration: saved and shown as four digits, within the range the
// arrows step through; anything else is refused with the bell, the value as it was.
TEST_F(ConfigurationTest, ATypedJogDurationIsFourDigitsWithinTheRange) {
    struct Case {
        std::string_view typed;
        std::string_view kept;
        int beeps;
    };
    // Short entries are padded to four digits, so 500 is saved as 0500 and 10 as 0010. The bounds
    // are 10 and 1000, both included: 0009 and 1001 are refused. The file starts with 0100, which
    // is not among the texts typed, so a kept 0100 can only mean a refusal.
    const Case cases[] = {
        {"0500", "0500", 0}, {"500", "0500", 0},  {"10", "0010", 0}, {"1000", "1000", 0},
        {"0035", "0035", 0}, {"5", "0100", 1},    {"0", "0100", 1},  {"1001", "0100", 1},
        {"9999", "0100", 1}, {"0009", "0100", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        testing::TempDir d;
        d.write("mx8kcfg.tab", "0,\"1\",\"2400\",\"49\",\"0100\"\r\n");
        d.write("Message.txt", "");
        host::testing::FakePlatform fp;
        sim::testing::SimPeer peer;
        fp.serial.connect(&peer);
        testing::Operator o(fp);
        // To the jog duration, the digits, Space (round to the port), and Enter there.
        o.press(space, 3).type(c.typed).press(space).enter().type("e");
        ControlPanel cp(fp.platform, PanelFiles::in(d.path()));
        EXPECT_EQ(cp.start_up(), 0);
        // Three Spaces, the digits and one more Space come before the Enter. For "0500" that is 3
        // + 4 + 1 = 8, the entry of the screen that the Enter met. When the digits were refused,
        // the cursor is still in the jog duration, and Enter closes the window from there too.
        const host::CellScreen& at_enter = o.seen.at(3 + c.typed.size() + 1);
        // One column more than the four digits is compared, so that a fifth digit would show.
        EXPECT_EQ(text(at_enter, 9, 24, 5), std::string(c.kept) + " ");
        EXPECT_EQ(d.read("mx8kcfg.tab"),
                  "-1,\"1\",\"2400\",\"49\",\"" + std::string(c.kept) + "\"\r\n");
        EXPECT_EQ(fp.speaker.beeps, c.beeps);
    }
}

TEST_F(ConfigurationTest, AJogAfterATypedDurationSendsItsFourDigits) {
    dir.write("mx8kcfg.tab", "-1,\"1\",\"2400\",\"49\",\"0100\"\r\n");
    // Three Spaces lead from the port to the jog duration. Typing 0500 there makes the file equal
    // to the standard one, and the old 0100 must not turn up in the jog that follows.
    op.type("c").press(space, 3).type("0500").enter();
    op.type("j").press(up).esc();
    run_to_exit();
    EXPECT_EQ(dir.read("mx8kcfg.tab"), testing::standard_config);
    // find gives -1 for a frame that was not sent. The digits in the frame are those typed,
    // padding included, not a number formatted anew.
    EXPECT_NE(wire.find(testing::frame('3', "US0500")), -1);
    EXPECT_EQ(text(op.seen.back(), 14, 19, 4), "0500") << "the duration on the main screen";
}

TEST_F(ConfigurationTest, AfterConfigThePortIsOpenedAgainAndTheStatusPolled) {
    // Down goes round from the first choice of the data rate to the last one.
    op.type("c").press(space).press(down).enter();  // 9600 bit/s
    run_to_exit();
    // One open at the start and one after the window: the new rate takes effect by opening the
    // port again.
    EXPECT_EQ(p.serial.opens(), 2);
    EXPECT_EQ(p.serial.last_baud(), 9600);
    // The last frame sent is a status request, so the panel has already spoken to the controller
    // over the port it opened again.
    EXPECT_EQ(wire.frames.back(), testing::frame('1', ""));
    // The keys c, Space, Down and Enter are entries 0 to 3, so entry 4 is the first screen after
    // the window has closed.
    EXPECT_EQ(text(op.seen.at(4), 2, 3, 4), "Move") << "the window is closed";
    // These seven columns held "PORT #:" while the window was open.
    EXPECT_EQ(text(op.seen.at(4), 6, 13, 7), std::string(7, ' '));
    EXPECT_TRUE(attrs_are(op.seen.at(4), 2, 28, 6, 0x50)) << "the menu stays on Config";
}

TEST_F(ConfigurationTest, NothingChangedStillRewritesAndReopens) {
    // The values stand here without quotes. When the file reads back with them, it has been
    // written again, even though no value was changed.
    dir.write("mx8kcfg.tab", "-1,1,2400,49,0500\r\n");
    op.type("c").esc();
    run_to_exit();
    EXPECT_EQ(dir.read("mx8kcfg.tab"), testing::standard_config);
    EXPECT_EQ(p.serial.opens(), 2);
}

TEST_F(ConfigurationTest, AFirstStartThatCannotWriteTheFileEndsThePanelWithTheReason) {
    dir.write("mx8kcfg.tab", "0,\"1\",\"2400\",\"49\",\"0500\"\r\n");
    // The screen gets some content before the start, so that a panel which left it cleared on the
    // way out would be told from one that restored it.
    fill_pattern();
    const host::CellScreen before = p.screen;
    // The key is queued ahead of the child process that runs the panel. The child folds two
    // results into its exit status: 1 when the panel returned 1 and the screen is restored, 3
    // otherwise. It lifts the size limit before it prints the farewell, because stderr may itself
    // go to a file, and the limit would cut the message there too.
    op.enter();
    // The file may not grow past 10 bytes: the write stops part way, as on a full disk.
    EXPECT_EXIT(
        {
            testing::limit_file_size(10);
            const auto status = run();
            testing::lift_file_size_limit();
            std::fprintf(stderr, "%s\n", panel().farewell().c_str());
            const bool restored = p.screen.cells() == before.cells();
            std::_Exit(status == 1 && restored ? 1 : 3);
        },
        ::testing::ExitedWithCode(1), "ctlpanel: cannot write mx8kcfg.tab in .*: File too large");
    // The flag is still 0, so the next start asks for the settings again. The list of names shows
    // that the partly written temporary was taken away.
    EXPECT_EQ(dir.read("mx8kcfg.tab"), "0,\"1\",\"2400\",\"49\",\"0500\"\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"Message.txt", "mx8kcfg.tab"}));
}

TEST_F(ConfigurationTest, AFileThatCannotBeReadStopsThePanelBeforeAnyWindow) {
    std::filesystem::remove(dir.path() / "mx8kcfg.tab");
    fill_pattern();
    const host::CellScreen before = p.screen;
    EXPECT_EQ(run(), std::optional(1));
    // The farewell is the reason that the failed read gave, with the program's name in front.
    EXPECT_EQ(panel().farewell(), "ctlpanel: cannot read mx8kcfg.tab in " + dir.path().string() +
                                      ": No such file or directory");
    // The file is read before the screen is touched and before the port is opened; otherwise the
    // cells would differ or the count would not be 0.
    EXPECT_EQ(p.screen.cells(), before.cells());
    EXPECT_EQ(p.serial.opens(), 0);
}

}  // namespace
}  // namespace panel
