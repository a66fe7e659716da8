// The recovery from numbered errors: the pop-up, the port closed and opened again, the menu
// back; a port that cannot be opened at all; a controller that is switched off.
#include <gtest/gtest.h>

#include <filesystem>

#include "panel_fixture.h"

namespace panel {
namespace {

using testing::frame;
using testing::Frames;
using testing::PanelTest;

class RecoveryTest : public PanelTest {
  protected:
    // How many of the screens the operator saw carried an error pop-up.
    int popups_seen() const {
        int n = 0;
        for (const host::CellScreen& s : op.seen)
            if (text(s, 16, 46, 6) == "ERROR:") ++n;
        return n;
    }
    void pull_the_cable() {
        op.then([this] { p.serial.last()->hang_up(); });
    }
};

TEST_F(RecoveryTest, AnErrorInACommandReopensThePortAndGoesBackToTheMenu) {
    pull_the_cable();
    op.type("p").enter().enter();  // Polar, H, the pop-up
    op.type("p").enter();          // the port opened again works
    pull_the_cable();
    op.type("r").enter().enter();  // a second error is caught the same way
    run_to_exit();

    const host::CellScreen& popup = op.seen.at(2);
    EXPECT_EQ(text(popup, 16, 46, 22), "ERROR:Serial I/O Error");
    EXPECT_TRUE(attrs_are(popup, 16, 45, 31, 0xF4));
    EXPECT_EQ(text(popup, 17, 46, 23), "Press ENTER to Continue");

    const host::CellScreen& menu = op.seen.at(3);
    EXPECT_EQ(text(menu, 16, 46, 26), std::string(26, ' '));
    EXPECT_EQ(text(menu, 17, 46, 23), std::string(23, ' '));
    EXPECT_EQ(text(menu, 5, 4, 32), std::string(32, ' '));
    EXPECT_EQ(text(menu, 2, 3, 39), "Move  Jog  Polar  Reset  Config  Exit  ");

    EXPECT_EQ(wire.of_code('4').size(), 1u) << "the first was never written";
    EXPECT_EQ(text(op.seen.at(7), 16, 46, 22), "ERROR:Serial I/O Error");
    EXPECT_EQ(p.serial.opens(), 3);
    EXPECT_EQ(popups_seen(), 2);
    EXPECT_EQ(panel().farewell(), "");
}

TEST_F(RecoveryTest, AnErrorInTheConfigurationWindowClosesIt) {
    // The file cannot be replaced: a directory has taken its name.
    op.then([this] {
        std::filesystem::remove(dir.path() / "mx8kcfg.tab");
        std::filesystem::create_directories(dir.path() / "mx8kcfg.tab" / "x");
    });
    op.type("c").press(host::keys::up).enter().enter();  // port 2, Enter, the pop-up
    run_to_exit();
    const host::CellScreen& popup = op.seen.at(3);
    EXPECT_EQ(text(popup, 16, 46, 9), "ERROR: 75");
    EXPECT_EQ(popup.char_at(4, 10), 0xC4) << "the configuration window is closed";
    EXPECT_EQ(text(popup, 6, 13, 7), std::string(7, ' '));
    EXPECT_EQ(panel().screen().window_level(), 0);
    // The settings chosen are in use all the same.
    EXPECT_EQ(p.serial.last_port(), 2);
    EXPECT_EQ(panel().state().settings.panel_config.port, "2");
}

TEST_F(RecoveryTest, APortThatCannotBeOpenedLeavesConfigAndExitWithinReach) {
    host::SerialError denied{host::SerialFault::permission, EACCES, "/dev/test-port1"};
    p.serial.fail_with(denied);
    op.enter();                    // the one pop-up at start-up
    op.type("m").enter();          // Move: the same error again
    op.type("c").enter().enter();  // Config works, and says the port still fails
    run_to_exit();

    EXPECT_EQ(text(op.seen.at(0), 16, 46, 23), "ERROR:Permission Denied");
    EXPECT_EQ(text(op.seen.at(1), 2, 3, 4), "Move") << "the menu, without a second pop-up";
    EXPECT_EQ(text(op.seen.at(1), 16, 46, 6), std::string(6, ' '));
    EXPECT_EQ(text(op.seen.at(2), 16, 46, 23), "ERROR:Permission Denied");
    EXPECT_EQ(text(op.seen.at(4), 4, 12, 18), "MX8K CONFIGURATION");
    EXPECT_EQ(text(op.seen.at(5), 16, 46, 23), "ERROR:Permission Denied");
    EXPECT_EQ(popups_seen(), 3);
    EXPECT_TRUE(wire.frames.empty());
    EXPECT_EQ(dir.read("mx8kcfg.tab"), testing::standard_config);
    EXPECT_EQ(panel().farewell(),
              "ctlpanel: the serial port could not be opened: " + denied.describe());
    EXPECT_NE(panel().farewell().find("dialout"), std::string::npos);
}

TEST_F(RecoveryTest, AnAdapterPluggedBackInIsFoundByTheNextCommand) {
    p.serial.fail_with({host::SerialFault::no_device, ENOENT, "/dev/test-adapter"});
    op.enter();  // Invalid Comm Port
    op.then([this] { p.serial.succeed(); });
    op.type("m").enter();  // the port is tried again and opens: the names, the list, TELSTAR 11
    op.enter();            // H: the dish is there already
    run_to_exit();
    EXPECT_EQ(text(op.seen.at(0), 16, 46, 23), "ERROR:Invalid Comm Port");
    EXPECT_EQ(text(op.seen.at(2), 3, 65, 10), "TELSTAR 11");
    EXPECT_EQ(wire.of_code('2'), Frames{frame('2', "HTELSTAR 11")});
    EXPECT_EQ(panel().farewell(), "");
}

TEST_F(RecoveryTest, WithTheControllerOffThePanelStartsAndEveryMoveAsksForTheNames) {
    model().set_line_mode(sim::LineMode::silent);
    op.enter().enter();    // the name query, the status poll
    op.type("m").enter();  // the names again: no answer
    op.esc();              // an empty list
    run_to_exit();
    EXPECT_EQ(text(op.seen.at(0), 16, 46, 23), "ERROR:MX8K Comm Failure");
    EXPECT_EQ(text(op.seen.at(2), 2, 3, 4), "Move");
    EXPECT_EQ(wire.of_code('5'), (Frames{frame('5', "01"), frame('5', "01")}));
    EXPECT_FALSE(panel().state().controller.sat_list_loaded);
}

TEST_F(RecoveryTest, AControllerOffLineIsShownAndTheMenuStays) {
    op.then([this] { model().set_line_mode(sim::LineMode::offline); });
    op.type("p").enter().enter();  // H, the pop-up
    run_to_exit();
    EXPECT_EQ(text(op.seen.at(2), 16, 46, 18), "ERROR:MX8K OFFLINE");
    EXPECT_EQ(text(op.seen.at(3), 16, 19, 7), "OFFLINE");
    EXPECT_EQ(p.serial.opens(), 1) << "no numbered error: the port stays open";
}

}  // namespace
}  // namespace panel
