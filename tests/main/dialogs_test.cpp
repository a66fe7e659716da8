// The Move, Jog, Polar and Reset dialogs against the simulator's controller model: what they
// show, what they send, and Escape at each step.
#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "support/screen_picture.h"

namespace panel {
namespace {

using host::keys::down;
using host::keys::up;
using testing::frame;
using testing::Frames;
using testing::PanelTest;

class DialogsTest : public PanelTest {
  protected:
    // The screens the pump presented, with the time (for what shows without a key wait).
    void record_presented() {
        // The hook runs before each wait of the pump and stores a whole copy of the screen, since
        // the panel goes on drawing into the same one. It has to be set before run_to_exit, or
        // nothing is recorded.
        p.pump.set_before_wait([this] { presented.push_back({p.clock.now_us(), p.screen}); });
    }
    struct Shot {
        // The time comes from the fake clock, so the distance between two shots is exact and does
        // not depend on the speed of the machine.
        std::int64_t at_us;
        host::CellScreen screen;
    };
    std::vector<Shot> presented;
};

TEST_F(DialogsTest, MoveToAChosenSatelliteWithAPolarization) {
    // The keys are numbered from 0: m, Down, Down, Enter, Up, Enter. Entry 1 of op.seen is
    // therefore the fresh list, entry 4 the polarization question, entry 5 the question after the
    // Up, and entry 6 the screen after the move.
    op.type("m").press(down, 2).enter();  // the third satellite
    op.press(up).enter();                 // V
    run_to_exit();

    // The pick list over the satellite box, on the first entry, the dialog lines beside it.
    const host::CellScreen& list = op.seen.at(1);
    EXPECT_EQ(test_support::picture(list), R"(
┌─MX8100 Control Panel───────────────────┐┌───Antenna Jog───┐┌───SatList───┐
│ Move  Jog  Polar  Reset  Config  Exit  ││                 ││             │
│ Move to specified satellite            ││                 ││► TELSTAR 11 │
├────────────────────────────────────────┤│                 ││  HISPASAT   │
│          AUTO MOVE                     ││                 ││  EUTELSAT5W │
│  Use UP/DOWN Arrow Keys to Select      ││                 ││  THOR       │
├────────────────────────────────────────┤│                 ││  EUTELSAT7  │
│                 POSITION   STATUS      ││                 ││  EUTELSAT9  │
│     Satellite:  TELSTAR 11 ON SATELLITE││                 ││  HOTBIRD    │
│       Azimuth:  43500                  ││                 ││  EUTELSAT16 │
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
    // . black on light grey   g dark grey (the jog box)   m the menu bar's choice
    // y yellow (the help line)   b blue (the list)   r red (the list's pointer)   _ untouched
    const std::map<int, char> colours{{0x70, '.'}, {0x78, 'g'}, {0x50, 'm'}, {0x7E, 'y'},
                                      {0x71, 'b'}, {0x74, 'r'}, {0x07, '_'}};
    EXPECT_EQ(test_support::attr_picture(list, colours), R"(
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..mmmm....................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..yyyyyyyyyyyyyyyyyyyyyyyyyyyy............gggggggggggggggggggbrbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
..........................................gggggggggggggggggggbbbbbbbbbbbbbbb____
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

    const host::CellScreen& pol = op.seen.at(4);
    // The chosen name follows "MOVE TO:" while the second line asks for the polarization, with H
    // offered first.
    EXPECT_EQ(text(pol, 5, 4, 31), "            MOVE TO: EUTELSAT5W");
    EXPECT_EQ(text(pol, 6, 4, 33), "SELECT POLARIZATION: H           ");
    EXPECT_EQ(text(op.seen.at(5), 6, 25, 1), "V");
    // The top edge of the box is compared with the screen from before the list was opened, so its
    // title has to be gone as well.
    EXPECT_EQ(text(pol, 1, 62, 15), text(op.seen.at(0), 1, 62, 15)) << "the list is closed";
    EXPECT_EQ(text(pol, 3, 63, 13), std::string(13, ' '));

    // The frame carries the polarization letter and the name filled up to ten characters.
    // EUTELSAT5W needs no filling, while HOTBIRD gets three spaces. The comparison with the
    // complete list also rules out a second move.
    ASSERT_EQ(wire.of_code('2'), Frames{frame('2', "VEUTELSAT5W")});
    // Two Downs from the first entry reach index 2. The model's own table gives the target, so the
    // dish is compared with what the controller knows and not with numbers repeated here.
    const auto& target = model().config().satellites[2];
    EXPECT_EQ(model().az(), target.az);
    EXPECT_EQ(model().el(), target.el);
    EXPECT_EQ(model().pol(), sim::pol_v_position);

    const host::CellScreen& after = op.seen.at(6);
    EXPECT_EQ(text(after, 9, 19, 23), "EUTELSAT5W ON SATELLITE");
    // Both dialog lines have to be blank again, or the next dialog would show remains of this one.
    EXPECT_EQ(text(after, 5, 4, 32), std::string(32, ' '));
    EXPECT_EQ(text(after, 6, 4, 32), std::string(32, ' '));
}

TEST_F(DialogsTest, TheMoveIsWatchedAndCanBeAborted) {
    record_presented();
    op.type("m").press(down, 6).enter();  // HOTBIRD
    // The dish is on its way a few seconds after H is chosen: the space bar stops it.
    op.then([this] { p.keys.press_at(p.clock.now_us() + 3 * host::us_per_s, host::keys::space); });
    // H is offered first, so Enter alone takes it. By then the callback has set the space bar to
    // arrive three seconds later on the fake clock, when the move is under way and not at its end.
    op.enter();
    run_to_exit();
    EXPECT_EQ(wire.of_code('2'), Frames{frame('2', "HHOTBIRD   ")});
    // Stopping goes out as a jog frame, code 3, and not as another move.
    EXPECT_EQ(wire.of_code('3'), Frames{frame('3', "XS1000")});
    const auto& hotbird = model().config().satellites[6];
    EXPECT_NE(model().az(), hotbird.az) << "stopped on the way";
    // The prompt shows while the panel watches the move and waits for no key of the script, so it
    // is looked for in the presented screens and not in op.seen.
    bool prompt_seen = false;
    for (const Shot& s : presented)
        prompt_seen = prompt_seen || text(s.screen, 6, 10, 24) == "Press SPACE BAR to ABORT";
    EXPECT_TRUE(prompt_seen);
    // The status is padded to its twelve columns, so nothing of a longer one may remain behind it.
    EXPECT_EQ(text(op.seen.back(), 9, 30, 12), "ABORTED     ");
}

TEST_F(DialogsTest, EscapeInThePickListSendsNothing) {
    // The keys m, Down and Esc are entries 0 to 2, which makes entry 3 the first screen after the
    // list has closed.
    op.type("m").press(down).esc();
    run_to_exit();
    EXPECT_TRUE(wire.of_code('2').empty());
    const host::CellScreen& before = op.seen.at(0);
    const host::CellScreen& after = op.seen.at(3);
    // Rows 1 to 13 and columns 62 to 76 are the whole box of the list. Cells are compared, not
    // just text, so a colour left over from the list fails too.
    for (int row = 1; row <= 13; ++row)
        for (int col = 62; col <= 76; ++col)
            EXPECT_EQ(after.at(row, col), before.at(row, col)) << row << "," << col;
    EXPECT_EQ(text(after, 5, 4, 32), std::string(32, ' '));
    EXPECT_EQ(text(after, 6, 4, 32), std::string(32, ' '));
}

TEST_F(DialogsTest, EscapeAtThePolarizationSendsNothing) {
    // The satellite is already accepted and V is on show when Esc comes. No move may go out until
    // the second question is answered as well.
    op.type("m").enter().press(up).esc();
    run_to_exit();
    EXPECT_TRUE(wire.of_code('2').empty());
    EXPECT_EQ(text(op.seen.at(4), 5, 4, 33), std::string(33, ' '));
    EXPECT_EQ(text(op.seen.at(4), 6, 4, 33), std::string(33, ' '));
}

TEST_F(DialogsTest, WithAutomaticPolarizationMoveAsksNoPolarization) {
    // The model is switched to automatic polarization before the panel starts, so the panel learns
    // of it from the controller and not from a key.
    model_command('6', "PN");
    op.type("m").press(down).enter();  // HISPASAT
    run_to_exit();
    // A space stands where the polarization letter would be, so the name keeps its place in the
    // frame. HISPASAT is filled with two spaces to ten characters.
    EXPECT_EQ(wire.of_code('2'), Frames{frame('2', " HISPASAT  ")});
    // Every recorded screen is searched, since the question could have come up and gone again
    // before the last one.
    for (const host::CellScreen& s : op.seen)
        EXPECT_EQ(text(s, 6, 4, 20).find("SELECT"), std::string::npos);
    EXPECT_EQ(text(op.seen.back(), 15, 19, 7), "Enabled");
    const auto& hispasat = model().config().satellites[1];
    EXPECT_EQ(model().az(), hispasat.az);
}

TEST_F(DialogsTest, AnEmptyListStillSendsTheFirstEntryAsTenSpaces) {
    // The simulated controller has satellites of its own, so a scripted peer takes its place here.
    // The Wire around it records the frames, and connecting it replaces the fixture's peer on the
    // port.
    host::testing::ScriptedPeer scripted;
    testing::Wire scripted_wire{scripted};
    p.serial.connect(&scripted_wire);
    // The answers are used up in this order, so they have to match the panel's requests: the
    // names, the status, the move, the poll that ends it and one more status. One too few would
    // look like a controller that does not answer.
    scripted.answer(testing::name_reply("01", "00", ""));  // no satellites
    scripted.answer(testing::status_reply());
    scripted.answer(testing::status_reply('2'));  // the move...
    scripted.answer(testing::status_reply());     // ...is over at the first poll
    scripted.answer(testing::status_reply());
    op.type("m").enter().enter();
    run_to_exit();
    EXPECT_EQ(panel().state().controller.sat_count, 0);
    // The frame is as long as with a real name: the letter and ten characters, here all spaces.
    EXPECT_EQ(scripted_wire.of_code('2'), Frames{frame('2', "H" + std::string(10, ' '))});
    // Entry 2 is the polarization question, with nothing behind "MOVE TO:".
    EXPECT_EQ(text(op.seen.at(2), 5, 4, 21), "            MOVE TO: ");
}

TEST_F(DialogsTest, JogHandsTheKeysToTheJogPanel) {
    // Up sends a jog with the duration from the settings, and the comma sends a polarization
    // command. The Esc is entry 3, so entry 4 shows the dialog lines cleared.
    op.type("j").press(up).type(",").esc();
    run_to_exit();
    EXPECT_EQ(text(op.seen.at(1), 5, 4, 30), "          JOG ANTENNA         ");
    EXPECT_EQ(text(op.seen.at(1), 6, 4, 26), "      Press ESC to Return ");
    EXPECT_EQ(wire.of_code('3'), Frames{frame('3', "US0500")});
    EXPECT_EQ(wire.of_code('4'), Frames{frame('4', "W")});
    EXPECT_EQ(text(op.seen.at(4), 5, 4, 32), std::string(32, ' '));
    EXPECT_EQ(text(op.seen.at(4), 6, 4, 32), std::string(32, ' '));
}

TEST_F(DialogsTest, PolarSendsTheChosenPolarizationAndShowsTheStatus) {
    // There are two choices, so Up goes round: from H to V, back to H, and to V again.
    op.type("p").press(up).press(up).press(up).enter();  // H, V, H: V
    run_to_exit();
    EXPECT_EQ(text(op.seen.at(1), 5, 4, 26), "       TOGGLE POLARIZATION");
    EXPECT_EQ(text(op.seen.at(1), 6, 4, 22), "SELECT POLARIZATION: H");
    EXPECT_EQ(text(op.seen.at(2), 6, 25, 1), "V");
    EXPECT_EQ(text(op.seen.at(3), 6, 25, 1), "H");
    // Three changes on the screen give a single frame, so the arrows send nothing by themselves
    // and Enter sends the letter on show.
    EXPECT_EQ(wire.of_code('4'), Frames{frame('4', "V")});
    const int sent = wire.find(frame('4', "V"));
    // The status request comes straight after the command, and that is how the TOGGLE below
    // reaches the screen.
    EXPECT_EQ(wire.frames.at(static_cast<std::size_t>(sent) + 1), frame('1', ""));
    EXPECT_EQ(text(op.seen.at(5), 12, 33, 8), "TOGGLE  ");
    EXPECT_EQ(text(op.seen.at(5), 6, 4, 28), std::string(28, ' '));
}

TEST_F(DialogsTest, WithAutomaticPolarizationPolarOnlySaysSo) {
    model_command('6', "PN");
    // The message appears and vanishes without a wait for a key, so op.seen would miss it.
    record_presented();
    op.type("p");
    run_to_exit();
    EXPECT_TRUE(wire.of_code('4').empty());
    EXPECT_EQ(p.speaker.beeps, 1);
    // The first screen with the text gives the one time, and the first screen without it after
    // that gives the other. Screens from before the message do not count as cleared.
    std::optional<std::int64_t> shown, cleared;
    for (const Shot& s : presented) {
        const bool on = text(s.screen, 16, 46, 15) == "AUTOPOL ENABLED";
        if (on && !shown) {
            shown = s.at_us;
            EXPECT_TRUE(attrs_are(s.screen, 16, 45, 31, 0x74)) << "in red";
        }
        if (!on && shown && !cleared) cleared = s.at_us;
    }
    ASSERT_TRUE(shown && cleared);
    // The beep (8 ticks, 0.44 s), then half a second.
    EXPECT_GE(*cleared - *shown, 880'000);
    // The beep of 440 ms and the 500 ms after it make 940 ms. A tick is 55 ms, so the limits of
    // 880 and 1000 ms lie about one tick to either side.
    EXPECT_LE(*cleared - *shown, 1'000'000);
    EXPECT_EQ(text(op.seen.back(), 16, 46, 15), std::string(15, ' '));
}

TEST_F(DialogsTest, ResetTheElevationDrive) {
    // AZIMUTH is offered first, so one Up gives ELEVATION. The keys are entries 0 to 2, and entry
    // 3 shows the dialog closed.
    op.type("r").press(up).enter();
    run_to_exit();
    EXPECT_EQ(text(op.seen.at(1), 5, 4, 21), "        ANTENNA RESET");
    EXPECT_EQ(text(op.seen.at(1), 6, 4, 30), "        SELECT AXIS: AZIMUTH  ");
    EXPECT_EQ(text(op.seen.at(2), 6, 25, 9), "ELEVATION");
    EXPECT_EQ(wire.of_code('6'), Frames{frame('6', "RE")});
    // Two seconds later, the status.
    const auto sent = static_cast<std::size_t>(wire.find(frame('6', "RE")));
    // Makes sure that a frame follows the reset before the next lines index it.
    ASSERT_LT(sent + 1, wire.frames.size());
    EXPECT_EQ(wire.frames[sent + 1], frame('1', ""));
    EXPECT_GE(wire.times_us[sent + 1] - wire.times_us[sent], 2 * host::us_per_s);
    EXPECT_EQ(text(op.seen.at(3), 5, 4, 28), std::string(28, ' '));
    EXPECT_EQ(text(op.seen.at(3), 6, 4, 28), std::string(28, ' '));
}

TEST_F(DialogsTest, ResetTheAzimuthDriveClearsItsFault) {
    // The fault is set before the panel starts, so its first status already reports it, and the
    // alarm takes an Enter ahead of the menu key.
    model().set_axis_fault(sim::AxisId::az, 41, p.clock.now_us());  // Jammed
    op.enter();                                                     // the alarm at start-up
    op.type("r").enter();
    run_to_exit();
    EXPECT_EQ(wire.of_code('6'), Frames{frame('6', "RA")});
    // The fault is gone in the controller itself, and the blank status on the screen follows from
    // that.
    EXPECT_EQ(model().az_fault(), 0);
    EXPECT_EQ(text(op.seen.back(), 10, 30, 12), std::string(12, ' '));
}

TEST_F(DialogsTest, APolarizationEmptiedWithDelIsAskedAgain) {
    // Del leaves no letter, so the first Enter is refused and H is offered again. One Up from
    // there gives V; had the empty field been sent, a second frame would be on the wire.
    op.type("p").press(host::keys::del).enter().press(up).enter();
    run_to_exit();
    EXPECT_EQ(wire.of_code('4'), Frames{frame('4', "V")});
}

// A text that is not one of the field's choices never reaches the controller: the field is
// asked again, its first choice shown anew.
TEST_F(DialogsTest, AnAxisEditedIntoNoChoiceIsAskedAgain) {
    struct Case {
        const char* what;
        std::vector<host::Key> keys;
    };
    const Case cases[] = {
        {"Del on AZIMUTH", {host::keys::del}},
        {"Right, Backspace on AZIMUTH", {host::keys::right, host::keys::backspace}},
        {"Up, Del on ELEVATION", {up, host::keys::del}},
        {"Up, Right, Right, Del", {up, host::keys::right, host::keys::right, host::keys::del}},
    };
    // The four cases run in one session, one after the other: r, the edits, an Enter that is
    // refused and an Enter that takes AZIMUTH. Each dialog therefore begins with the state that
    // the one before it left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        op.type("r");
        for (const host::Key& k : c.keys) op.press(k);
        op.enter();  // refused: asked again
        op.enter();  // the choice shown anew, AZIMUTH
    }
    run_to_exit();
    // One reset of the azimuth for each case and nothing else. An edited text that got through
    // would add a frame, or change one in the list.
    EXPECT_EQ(wire.of_code('6'), Frames(std::size(cases), frame('6', "RA")));
    bool asked_again = false;
    for (const auto& shot : op.seen)
        asked_again |= text(shot, 6, 4, 30) == "        SELECT AXIS: AZIMUTH  ";
    EXPECT_TRUE(asked_again);
}

TEST_F(DialogsTest, AControllerThatDoesNotAnswerEndsTheDialogAfterItsPopUp) {
    // The controller answers through the start-up and falls silent just before the r is pressed,
    // so the failure belongs to the reset and not to the first polls.
    op.then([this] { model().set_line_mode(sim::LineMode::silent); });
    op.type("r").enter().enter();  // the axis, then the pop-up
    run_to_exit();
    EXPECT_EQ(text(op.seen.at(2), 16, 46, 23), "ERROR:MX8K Comm Failure");
    // After an answered reset a status request would come next. Here the command stays the last
    // frame, so a silent controller costs the operator one pop-up and not two.
    EXPECT_EQ(wire.frames.back(), frame('6', "RA")) << "no status poll follows";
}

}  // namespace
}  // namespace panel
