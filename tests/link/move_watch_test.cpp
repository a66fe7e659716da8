// The satellite names read from the controller, and the watch over a move: to its end, an
// abort with the space bar, an alarm, a failed poll.
#include <gtest/gtest.h>

#include "link_fixture.h"

namespace panel {
namespace {

using testing::Bytes;
using testing::LinkTest;
using testing::name_reply;
using testing::Status;
using testing::status_reply;

// The frames written from index `from` on, as text without STX, address, ETX and checksum:
// "1" for a Query, "501" for the Query_Name of index 01.
std::vector<std::string> commands_since(const std::vector<Bytes>& writes, std::size_t from) {
    // A frame is STX, address, command, ETX and checksum, so two bytes come off each end: 02 31 31
    // 03 01 gives "1". A frame shorter than four bytes would put the end before the start, so this
    // is for whole frames only.
    std::vector<std::string> out;
    for (std::size_t i = from; i < writes.size(); ++i)
        out.emplace_back(writes[i].begin() + 2, writes[i].end() - 2);
    return out;
}

// Pads to the ten characters of a name field: "Sat 7" gets five spaces and "Sat 40" four. A text
// longer than ten would make the unsigned subtraction wrap round to a huge length.
std::string sat_name(int i) {
    std::string n = "Sat " + std::to_string(i);
    return n + std::string(10 - n.size(), ' ');
}

// "501" for the count, then "501" to "5nn" for the names.
std::vector<std::string> name_queries(int n) {
    // The count is read with the same command as the first name, so "501" appears twice as soon as
    // n is 1. With n = 12 the list has 13 entries and ends in "512"; with n = 0 it holds the count
    // query alone.
    std::vector<std::string> out = {"501"};
    for (int i = 1; i <= n; ++i) out.push_back((i < 10 ? "50" : "5") + std::to_string(i));
    return out;
}

using NamesTest = LinkTest;

// The count field is read leniently: a space on either side of the digit is ignored, and a text
// that is no number, or a negative one, counts as 0. A count above 40 is cut to 40, so "45" leads
// to 41 queries, one for the count and 40 for the names. The "00" case follows a count of 7, which
// shows that a zero is stored and does not leave the old count standing.
TEST_F(NamesTest, TheCountDecidesHowManyNamesAreRead) {
    struct Case {
        std::string count;
        int sat_count;
    };
    for (const Case& c : std::vector<Case>{{"12", 12},
                                           {"45", 40},
                                           {"40", 40},
                                           {" 7", 7},
                                           {"7 ", 7},
                                           {"00", 0},
                                           {"  ", 0},
                                           {"ab", 0},
                                           {"-3", 0}}) {
        // The cases share one link and one record of writes, so each looks only at the frames sent
        // after this point.
        const std::size_t from = writes().size();
        // Only the count of this first reply matters. Its name is a dummy that must not turn up in
        // the table, where entry 1 has to come from the second reply.
        peer.answer(name_reply(c.count, "Count     "));
        for (int i = 1; i <= c.sat_count; ++i) peer.answer(name_reply(c.count, sat_name(i)));
        link.read_sat_names("1", 1);
        EXPECT_TRUE(st.controller_online) << c.count;
        EXPECT_EQ(st.sat_count, c.sat_count) << c.count;
        EXPECT_EQ(commands_since(writes(), from), name_queries(c.sat_count)) << c.count;
        // Satellites are numbered from 1 in the table. The second index is the controller, the 1
        // passed to read_sat_names.
        for (int i = 1; i <= c.sat_count; ++i)
            EXPECT_EQ(st.sat_names[static_cast<std::size_t>(i)][1], sat_name(i)) << i;
    }
}

TEST_F(NamesTest, NamesAreStoredAsReceived) {
    // Four names that tidying up would change: lower case, spaces at both ends, a full field with
    // no padding, and a control byte. The escape \x01 ends before the y because y is no hex digit,
    // so that name is three characters plus seven spaces.
    const std::vector<std::string> names = {"galaxy 3r ", "  SPACED  ", "TEN CHARS!",
                                            std::string("x\x01y") + std::string(7, ' ')};
    // The count must match the four names queued below, or the reading would stop early or ask for
    // a reply that is not there.
    peer.answer(name_reply("04", "          "));
    for (const auto& n : names) peer.answer(name_reply("04", n));
    link.read_sat_names("1", 1);
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(st.sat_names[i + 1][1], names[i]);
    EXPECT_EQ(st.sat_names[1][0], "");  // other controllers untouched
}

// The names are stored one by one as they arrive, not all together at the end. After a failure in
// the middle the count is the new one, the names read so far are new, and the rest are still those
// of the earlier reading.
TEST_F(NamesTest, AFailedNameQueryStopsTheReading) {
    st.sat_names[3][1] = "OLD 3     ";
    st.sat_names[4][1] = "OLD 4     ";
    peer.answer(name_reply("12", "          "));
    peer.answer(name_reply("12", sat_name(1)));
    peer.answer(name_reply("12", sat_name(2)));
    peer.silence();
    // Closes the pop-up that the unanswered query brings up.
    op.enter();
    link.read_sat_names("1", 1);
    EXPECT_FALSE(st.controller_online);
    EXPECT_EQ(st.sat_count, 12);
    EXPECT_EQ(st.sat_names[1][1], sat_name(1));
    EXPECT_EQ(st.sat_names[2][1], sat_name(2));
    EXPECT_EQ(st.sat_names[3][1], "OLD 3     ");
    EXPECT_EQ(st.sat_names[4][1], "OLD 4     ");
    // The count query, two names and the third that got no answer: "501", "501", "502", "503". The
    // failed query is not repeated, and the names after it are not asked for.
    EXPECT_EQ(commands_since(writes(), 0), name_queries(3));
}

TEST_F(NamesTest, AFailedCountQueryChangesNothing) {
    st.sat_count = 5;
    st.sat_names[1][1] = "KEPT      ";
    // The reply begins with 0x15, the ASCII NAK, so the count query is refused. The old count and
    // names must survive that, and the single frame written shows that no name is asked for
    // afterwards.
    peer.answer({0x15, 0x31, 0x35, 0x03, 0x22});
    op.enter();
    link.read_sat_names("1", 1);
    EXPECT_FALSE(st.controller_online);
    EXPECT_EQ(st.sat_count, 5);
    EXPECT_EQ(st.sat_names[1][1], "KEPT      ");
    EXPECT_EQ(writes().size(), 1u);
}

// Sets up the screen and the scripted polls for the watch. commands() reads from the index `from`,
// which a test that runs several watches has to move forward before each one.
class WatchTest : public LinkTest {
  protected:
    // print_at counts inside the window and text() on the whole screen, so the two differ by one:
    // window row 4, column 3 is read back as row 5, column 4, and row 8, column 29 as row 9,
    // column 30.
    WatchTest() {
        // The dialog lines as the Move dialog leaves them.
        scr.print_at(4, 3, "            MOVE TO: GALAXY 3  ");
        scr.print_at(5, 3, "      ");
        scr.print_at(8, 29, "ON SATELLITE");
        from = writes().size();
    }
    std::vector<std::string> commands() const { return commands_since(writes(), from); }
    // Polls that find the dish moving, then one that finds the elevation stopped.
    void moving_then_stopped(int moving) {
        // Queues moving + 1 replies. A watch that runs to its normal end polls once more after the
        // stop, so such a test adds one further reply itself.
        for (int i = 0; i < moving; ++i)
            peer.answer(status_reply(Status{.az_status = '\'', .el_status = '\''}));
        peer.answer(status_reply(Status{}));
    }
    std::size_t from = 0;
};

// The number of polls is the moving ones, the one that finds the dish stopped, and a last one:
// with 5 moving that makes 7. Even a dish that is already at rest is polled twice.
TEST_F(WatchTest, AMoveThatHasEndedGetsOneMorePollAndTheDialogLinesCleared) {
    for (int moving : {0, 1, 5}) {
        from = writes().size();
        // The watch of the round before has cleared this line, so it is printed again; otherwise
        // the check for blanks below would prove nothing.
        scr.print_at(4, 3, "            MOVE TO: GALAXY 3  ");
        moving_then_stopped(moving);
        peer.answer(status_reply(Status{}));
        link.watch_auto_move();
        EXPECT_EQ(commands(), std::vector<std::string>(static_cast<std::size_t>(moving + 2), "1"));
        EXPECT_EQ(text(5, 4, 29), std::string(29, ' ')) << moving;
        EXPECT_EQ(text(6, 4, 29), std::string(29, ' ')) << moving;
        EXPECT_EQ(p.speaker.beeps, 0);
    }
}

TEST_F(WatchTest, TheAbortPromptShowsWhileTheMoveIsWatched) {
    moving_then_stopped(1);
    peer.answer(status_reply(Status{}));
    std::vector<std::string> prompts;
    // The hook runs before the pump waits, so it catches the prompt during the watch; by the time
    // the watch returns normally the line has been cleared.
    p.pump.set_before_wait([&] { prompts.push_back(p.screen.text(6, 4, 30)); });
    link.watch_auto_move();
    // Without a captured line the loop below would pass without checking anything.
    ASSERT_FALSE(prompts.empty());
    for (const auto& line : prompts) EXPECT_EQ(line, "      Press SPACE BAR to ABORT");
}

// The space bar does not cut a poll short. The second poll is finished, then the stop command goes
// out in place of the third, and the watch ends although replies that show movement are still
// queued.
TEST_F(WatchTest, TheSpaceBarAbortsTheMoveAfterThePollUnderWay) {
    const std::int64_t start = p.clock.now_us();
    moving_then_stopped(10);
    // During the second poll's pause.
    p.keys.press_at(start + 300'000, host::keys::space);
    link.watch_auto_move();
    EXPECT_EQ(commands(), (std::vector<std::string>{"1", "1", "3XS1000"}));
    // The whole frame: STX, address "1", the command 3XS1000, ETX, and 09, which is the XOR of the
    // ten bytes before it.
    EXPECT_EQ(writes().back(),
              (Bytes{0x02, 0x31, 0x33, 0x58, 0x53, 0x31, 0x30, 0x30, 0x30, 0x03, 0x09}));
    // The five spaces after the word cover the rest of "ON SATELLITE", which is twelve characters
    // long.
    EXPECT_EQ(text(9, 30, 12), "ABORTED     ");
    EXPECT_EQ(p.speaker.beeps, 1);
    // The request is used up by the stop, and the key itself is not left in the queue, where the
    // next prompt would read it.
    EXPECT_FALSE(link.abort_requested());
    EXPECT_EQ(p.keyboard.queued(), 0u);
    // The dialog lines are the command loop's to clear.
    EXPECT_EQ(text(6, 10, 24), "Press SPACE BAR to ABORT");
}

// Only a plain press of the space bar aborts. Ctrl, Alt or Shift with it does not, and neither
// does a space character that comes without the key's scan code. The six polls are the full normal
// run: four moving, one stopped and the last one.
TEST_F(WatchTest, ModifiedSpacesDoNotAbort) {
    const std::int64_t start = p.clock.now_us();
    moving_then_stopped(4);
    peer.answer(status_reply(Status{}));
    p.keys.press_at(start + 100'000, host::Key{' ', host::scan::space, host::mod_ctrl});
    p.keys.press_at(start + 300'000, host::Key{' ', host::scan::space, host::mod_alt});
    p.keys.press_at(start + 500'000, host::Key{' ', host::scan::space, host::mod_shift});
    p.keys.press_at(start + 700'000, host::Key{' ', 0, host::mod_none});  // not the space bar
    link.watch_auto_move();
    EXPECT_EQ(commands(), std::vector<std::string>(6, "1"));
    EXPECT_EQ(p.speaker.beeps, 0);
    EXPECT_EQ(p.keyboard.queued(), 0u);  // they reached the queue, and the exchanges emptied it
}

// The second reply still shows the elevation moving, so it is the alarm that ends the watch and
// not the end of the move. No stop and no last poll follow, and the dialog lines stay.
TEST_F(WatchTest, AnAlarmEndsTheWatchWithoutAStop) {
    peer.answer(status_reply(Status{.el_status = '\''}));
    peer.answer(status_reply(Status{.az_status = ')', .el_status = '\''}));
    // Closes the alarm's pop-up, which accounts for the one beep.
    op.enter();
    link.watch_auto_move();
    EXPECT_EQ(commands(), (std::vector<std::string>{"1", "1"}));
    // The watch clears the flag on its way out; left set, it would end the next watch after a
    // single poll, as the next test shows.
    EXPECT_FALSE(st.alarm_seen);
    EXPECT_EQ(p.speaker.beeps, 1);
    EXPECT_EQ(text(9, 30, 12), "ON SATELLITE");
    EXPECT_EQ(text(6, 10, 24), "Press SPACE BAR to ABORT");
}

// The reply itself carries no alarm, so the flag set beforehand is enough to end the watch.
// Nothing is shown or beeped for it here, and no key is needed.
TEST_F(WatchTest, AnAlarmSeenBeforeEndsTheWatchAfterItsFirstPoll) {
    st.alarm_seen = true;
    peer.answer(status_reply(Status{.el_status = '\''}));
    link.watch_auto_move();
    EXPECT_EQ(commands(), (std::vector<std::string>{"1"}));
    EXPECT_FALSE(st.alarm_seen);
    EXPECT_EQ(p.speaker.beeps, 0);
    EXPECT_EQ(text(6, 10, 24), "Press SPACE BAR to ABORT");
}

// A failed poll has shown its pop-up; the watch ends there, without a stop and without a
// second report.
TEST_F(WatchTest, AFailedPollEndsTheWatchQuietly) {
    // Three ways to fail: an empty reply, a frame that breaks off before its ETX, and a lone NAK
    // byte.
    for (Bytes failed : {Bytes{}, Bytes{0x02, 0x31, 0x31, 0x46}, Bytes{0x15}}) {
        from = writes().size();
        p.speaker.beeps = 0;
        const std::int64_t start = p.clock.now_us();
        peer.answer(status_reply(Status{.el_status = '\''}));
        peer.answer(failed);
        // The failure takes precedence over the key: no stop is sent, and the request is dropped
        // so that it cannot carry over into a later watch.
        p.keys.press_at(start + 300'000, host::keys::space);  // pressed, but not acted on
        op.enter();
        link.watch_auto_move();
        EXPECT_EQ(commands(), (std::vector<std::string>{"1", "1"}));
        EXPECT_EQ(p.speaker.beeps, 1);
        EXPECT_FALSE(link.abort_requested());
        EXPECT_EQ(text(6, 10, 24), "Press SPACE BAR to ABORT");
    }
}

// Once the watch is over, a space must be an ordinary key again: it goes into the queue and does
// not raise an abort request. This has to hold for the normal return and for the exit by
// exception.
TEST_F(WatchTest, TheTrapIsDisarmedHoweverTheWatchEnds) {
    moving_then_stopped(0);
    peer.answer(status_reply(Status{}));
    link.watch_auto_move();
    p.keyboard.push(host::keys::space);
    EXPECT_EQ(p.keyboard.queued(), 1u);
    // Empties the queue so that the second check again counts only its own key.
    p.keyboard.flush();

    // Error 9 from a poll leaves the watch through the exception.
    peer.answer(status_reply(Status{.az_status = '0'}));
    EXPECT_THROW(link.watch_auto_move(), PanelError);
    p.keyboard.push(host::keys::space);
    EXPECT_EQ(p.keyboard.queued(), 1u);
    EXPECT_FALSE(link.abort_requested());
}

}  // namespace
}  // namespace panel
