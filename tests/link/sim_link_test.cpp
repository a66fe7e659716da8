// The link against the simulator's controller model on the fake clock: names, status, a move
// watched to its end, aborted, stopped by an alarm; jogs; the controller's failures and the
// line's faults.
#include <gtest/gtest.h>

#include <functional>

#include "link_fixture.h"
#include "support/sim_peer.h"

namespace panel {
namespace {

using testing::Operator;

// Runs an action on the model at a moment of the fake clock, whatever the panel is doing.
class AtTime final : public host::Source {
  public:
    AtTime(host::EventPump& pump, std::int64_t at_us, std::function<void(std::int64_t)> f)
        : at_(at_us), f_(std::move(f)), reg_(pump, *this) {}
    // Empty once the action has run, so the pump is never asked to call on_due a second time.
    std::optional<std::int64_t> due_us() const override {
        return done_ ? std::nullopt : std::optional(at_);
    }
    void on_due(std::int64_t now_us) override {
        // Set before the action runs, so that an action which lets the pump turn again does not
        // find itself still due.
        done_ = true;
        f_(now_us);
    }

  private:
    std::int64_t at_;
    std::function<void(std::int64_t)> f_;
    bool done_ = false;
    // Declared last: the source is registered only when the fields that due_us reads are filled,
    // and the registration is the first to go on destruction.
    host::SourceRegistration reg_;
};

sim::ModelConfig config_9600() {
    sim::ModelConfig c;
    c.baud = 9600;
    return c;
}

// The screen shows names in fixed-width fields, so "HOTBIRD" is compared as seven letters and
// three spaces. A name longer than the width is cut by the same resize.
std::string padded(std::string name, std::size_t width = 10) {
    name.resize(width, ' ');
    return name;
}

class SimLinkTest : public ::testing::Test {
  protected:
    SimLinkTest() {
        // The peer has to be on the line before open_port below, as every test talks to the model
        // straight away.
        p.serial.connect(&peer);
        scr.open_window(1, 1, 18, 76, 0x70, frame::single, 0, 1);
        settings.address_byte = "1";
        settings.jog_duration = "0500";
        link.open_port("1", "9600");
    }
    sim::ControllerModel& model() { return peer.model(); }
    std::string text(int row, int col, int len) const { return p.screen.text(row, col, len); }
    // The Move dialog's command: the polarization letter and the name, 11 characters.
    void start_move(char pol, const std::string& name) {
        // The letter itself is cast to the enumeration without a check, so callers must pass one
        // of its values, such as 'H' or 'V'.
        link.send_command(settings.address_byte,
                          protocol::auto_move(static_cast<protocol::AutoPolarization>(pol), name));
    }

    host::testing::FakePlatform p;
    sim::testing::SimPeer peer{config_9600()};
    Screen scr{p.platform};
    PanelSettings settings;
    ControllerStatus st;
    // Built from references to the platform, screen, settings and status, hence declared after
    // them and destroyed before them.
    Link link{p.platform, scr, settings, st};
    Operator op{p};
};

TEST_F(SimLinkTest, NamesAndTheFirstStatus) {
    link.read_sat_names(settings.address_byte, 1);
    ASSERT_TRUE(st.controller_online);
    const auto& sats = model().config().satellites;
    ASSERT_EQ(st.sat_count, static_cast<int>(sats.size()));
    // The link's table counts from 1 and the model's list from 0: sats[0] must be found in
    // sat_names[1][1].
    for (std::size_t i = 0; i < sats.size(); ++i)
        EXPECT_EQ(st.sat_names[i + 1][1], padded(sats[i].name)) << i;

    link.poll_status();
    ASSERT_TRUE(st.controller_online);
    EXPECT_EQ(text(9, 19, 10), padded(sats[0].name));
    EXPECT_EQ(text(9, 30, 12), "ON SATELLITE");
    // Five columns are compared with the plain number, so the first satellite of the model must
    // have a five-digit azimuth.
    EXPECT_EQ(text(10, 19, 5), std::to_string(sats[0].az));
    EXPECT_EQ(text(10, 30, 12), std::string(12, ' '));
    EXPECT_EQ(text(15, 19, 8), "Disabled");
    EXPECT_EQ(text(16, 19, 7), "ON LINE");
}

TEST_F(SimLinkTest, AMoveIsWatchedToItsEnd) {
    // The link is called directly here, so the line announcing the move is put up by hand. The
    // blank checks on rows 5 and 6 below show that the watch clears the announcement when it ends.
    scr.print_at(4, 3, "            MOVE TO: HOTBIRD");
    // Lower case on purpose: the screen must still come to show HOTBIRD, so the case of the name
    // typed does not matter.
    start_move('V', "hotbird");
    ASSERT_TRUE(st.controller_online);
    // Returns only when the move is over, which is why the model and the screen can be checked at
    // once.
    link.watch_auto_move();

    EXPECT_FALSE(model().auto_move());
    EXPECT_EQ(model().az(), 31648);
    EXPECT_EQ(model().el(), 16215);
    EXPECT_EQ(text(9, 19, 10), "HOTBIRD   ");
    EXPECT_EQ(text(9, 30, 12), "ON SATELLITE");
    EXPECT_EQ(text(10, 19, 5), "31648");
    EXPECT_EQ(text(11, 19, 5), "16215");
    EXPECT_EQ(text(10, 30, 12), std::string(12, ' '));
    EXPECT_EQ(text(11, 30, 12), std::string(12, ' '));
    EXPECT_EQ(text(5, 4, 29), std::string(29, ' '));
    EXPECT_EQ(text(6, 4, 29), std::string(29, ' '));
    EXPECT_EQ(p.speaker.beeps, 0);
}

TEST_F(SimLinkTest, TheSpaceBarStopsTheDish) {
    start_move('H', "ASTRA 2");
    ASSERT_TRUE(st.controller_online);
    // The key is lined up for two seconds ahead before the watch starts, because the call below
    // does not return until the move has ended or been stopped.
    p.keys.press_at(p.clock.now_us() + 2'000'000, host::keys::space);
    link.watch_auto_move();

    const auto& written = p.serial.last()->written();
    // The stop command as framed for address "1" (0x31). The last byte is the exclusive-or of the
    // ten before it: 0x02 with 0x31 gives 0x33, and so on through the closing 0x03 to 0x09.
    const std::vector<std::uint8_t> stop = {0x02, 0x31, 0x33, 0x58, 0x53, 0x31,
                                            0x30, 0x30, 0x30, 0x03, 0x09};
    // Makes sure there are eleven bytes to step back over in the next check.
    ASSERT_GE(written.size(), stop.size());
    // Compared with the very end of what was written, so a query sent after the stop would also
    // fail the test.
    EXPECT_TRUE(std::equal(stop.begin(), stop.end(), written.end() - 11));
    // Brings the model up to the present moment of the clock, so the checks below see the axis
    // after the stop has taken effect.
    model().advance(p.clock.now_us());
    EXPECT_FALSE(model().auto_move());
    EXPECT_FALSE(model().az_axis().moving());
    // The dish must have halted short of the position the move was heading for.
    EXPECT_NE(model().az(), 27812);
    EXPECT_EQ(text(9, 30, 12), "ABORTED     ");
    EXPECT_EQ(p.speaker.beeps, 1);
}

TEST_F(SimLinkTest, AnAxisFaultDuringTheMoveEndsTheWatch) {
    start_move('H', "BADR");
    ASSERT_TRUE(st.controller_online);
    // Falls due while the watch is waiting, so the fault meets a move already under way.
    AtTime fault(p.pump, p.clock.now_us() + 1'500'000,
                 [this](std::int64_t now) { model().set_axis_fault(sim::AxisId::el, 41, now); });
    // The alarm pop-up waits for a key inside watch_auto_move, so the Enter has to be ready
    // beforehand. op.seen keeps the screen as it was when the key was taken, since the pop-up is
    // gone by the time the call returns.
    op.enter();
    link.watch_auto_move();
    ASSERT_EQ(op.seen.size(), 1u);
    EXPECT_EQ(op.seen[0].screen.text(15, 46, 6), "ALARM:");
    EXPECT_EQ(text(11, 30, 12), "Jammed      ");
    EXPECT_FALSE(st.alarm_seen);
    EXPECT_EQ(p.speaker.beeps, 1);
    // No stop was sent: the last frame written is a Query.
    const auto& written = p.serial.last()->written();
    // A query is five bytes, its last again the exclusive-or of the others: 0x02, 0x31, 0x31 and
    // 0x03 give 0x01.
    EXPECT_EQ(std::vector<std::uint8_t>(written.end() - 5, written.end()),
              (std::vector<std::uint8_t>{0x02, 0x31, 0x31, 0x03, 0x01}));
}

TEST_F(SimLinkTest, JogsMoveTheAxes) {
    link.poll_status();
    // Starting positions, since a jog is judged by its direction and not by how far it goes.
    const int el = model().el(), az = model().az(), pol = model().pol();
    // One key for each axis, then Esc to leave the panel; without the Esc jog_panel would go on
    // waiting for keys.
    op.press(host::keys::up).press(host::keys::right).press(host::key_for_char('.'));
    op.press(host::keys::esc);
    link.jog_panel();
    model().advance(p.clock.now_us());
    EXPECT_GT(model().el(), el);
    EXPECT_LT(model().az(), az);  // east counts down
    EXPECT_GT(model().pol(), pol);
    EXPECT_EQ(p.speaker.beeps, 0);
}

TEST_F(SimLinkTest, TheControllersFailuresBringUpTheirPopups) {
    struct Case {
        sim::LineMode mode;
        std::string line;
    };
    for (const Case& c : std::vector<Case>{{sim::LineMode::silent, "ERROR:MX8K Comm Failure"},
                                           {sim::LineMode::nak, "ERROR:NAK Received"},
                                           {sim::LineMode::offline, "ERROR:MX8K OFFLINE"}}) {
        model().set_line_mode(c.mode);
        // Emptied for each mode, so that the count of one below stands for this mode's pop-up
        // alone.
        op.seen.clear();
        op.enter();
        link.poll_status();
        EXPECT_FALSE(st.controller_online);
        ASSERT_EQ(op.seen.size(), 1u);
        EXPECT_EQ(op.seen[0].screen.text(16, 46, static_cast<int>(c.line.size())), c.line);
    }
    // Depends on the off-line case being last in the list: its word is still on the status line
    // when the loop ends.
    EXPECT_EQ(text(16, 19, 7), "OFFLINE");
    model().back_to_normal();
    link.poll_status();
    EXPECT_TRUE(st.controller_online);
}

TEST_F(SimLinkTest, ExtraBytesAndLateRepliesDoNotPutTheRepliesOutOfStep) {
    // Bytes left over from one reply would shift the start of the next, so three polls in a row
    // must each decode to the same name.
    model().set_extra_bytes(3);
    for (int i = 0; i < 3; ++i) {
        link.poll_status();
        ASSERT_TRUE(st.controller_online);
        EXPECT_EQ(protocol::decode_status(st.reply)->name, "TELSTAR 11");
    }
    model().set_extra_bytes(0);
    // Longer than the link's 3 s time-out, so the poll below gives up half a second before its
    // reply comes.
    model().set_reply_delay_us(3'500'000);
    op.enter();
    link.poll_status();
    EXPECT_FALSE(st.controller_online);
    model().set_reply_delay_us(5'000);
    // The poll gave up at 3.0 s and the reply is due at 3.5 s, so by 4.0 s it is waiting in the
    // input when the next command goes out. The link must drop it and not take it for the answer
    // to that command.
    p.pump.sleep_ms(1000);  // the late reply comes in
    start_move('H', "THOR");
    ASSERT_TRUE(st.controller_online);
    EXPECT_EQ(st.reply.size(), 37u);
    EXPECT_EQ(protocol::decode_status(st.reply)->code, '2');  // the Auto command's own reply
    link.poll_status();
    ASSERT_TRUE(st.controller_online);
    // The status of this moment: Auto Move.
    EXPECT_EQ(protocol::decode_status(st.reply)->az_status, '\'');
}

TEST_F(SimLinkTest, NoiseBeyondTheBufferIsError69AndACutReplyFails) {
    model().send_noise(4096, p.clock.now_us());
    // At 9600 baud and ten bits a byte, 4096 bytes take about 4.3 s to arrive, so five seconds let
    // all of them in.
    p.pump.sleep_ms(5000);
    // The overflow comes out as an error thrown from the poll and not as a pop-up, so no Enter is
    // lined up for it.
    EXPECT_EQ(testing::error_number_of([&] { link.poll_status(); }), 69);
    // A whole status reply is 37 bytes. One cut at 20 counts as a failure, yet what did arrive
    // stays in st.reply.
    model().set_truncate(20);
    op.enter();
    link.poll_status();
    EXPECT_FALSE(st.controller_online);
    EXPECT_EQ(st.reply.size(), 20u);
}

}  // namespace
}  // namespace panel
