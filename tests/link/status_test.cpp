// The status poll: the Query reply's fields on the main screen, every status table, the
// unreadable status characters, and the alarm pop-up.
#include <gtest/gtest.h>

#include <map>

#include "link_fixture.h"

namespace panel {
namespace {

using testing::error_number_of;
using testing::LinkTest;
using testing::Status;
using testing::status_reply;
using StatusTest = LinkTest;

TEST_F(StatusTest, TheFieldsLandAtTheirScreenPositions) {
    // Each status character is 32 plus a code: '"' is 34 and so polarization 2, "V"; '$' is 36,
    // "Move East"; '%' is 37, "Move Up"; '!' is 33, "CW JOG".
    peer.answer(status_reply(Status{.name = "INTELSAT 5",
                                    .az = "12345",
                                    .el = "06789",
                                    .pol = "42",
                                    .pol_char = '"',  // "V"
                                    .az_status = '$',
                                    .el_status = '%',
                                    .pol_status = '!'}));
    link.poll_status();
    EXPECT_EQ(text(9, 19, 10), "INTELSAT 5");
    EXPECT_EQ(text(9, 30, 12), "ON SATELLITE");
    EXPECT_EQ(text(10, 19, 5), "12345");
    EXPECT_EQ(text(11, 19, 5), "06789");
    EXPECT_EQ(text(12, 22, 2), "42");
    EXPECT_EQ(text(12, 30, 1), "V");
    EXPECT_EQ(text(10, 30, 12), "Move East   ");
    EXPECT_EQ(text(11, 30, 12), "Move Up     ");
    EXPECT_EQ(text(12, 33, 8), "CW JOG  ");
    EXPECT_EQ(text(14, 19, 4), "0500");
    EXPECT_EQ(text(15, 19, 8), "Disabled");
    EXPECT_EQ(text(16, 19, 7), "ON LINE");
    // The place of the system alarm's text stays blank when the system character reports nothing.
    EXPECT_EQ(text(15, 53, 12), std::string(12, ' '));
    EXPECT_TRUE(attrs_are(p.screen, 9, 19, 22, 0x70));
    EXPECT_FALSE(st.autopol_enabled);
    EXPECT_FALSE(st.alarm_seen);
    EXPECT_EQ(p.speaker.beeps, 0);
}

// The two low bits decide. With neither set the name is shown as sent, with "ON SATELLITE"; with
// the lowest set the name is in small letters without the mark; with only the second set both
// fields are blank. '3' has both bits and shows that the lowest wins, and '0' (48) shows that the
// bit worth 16 changes nothing.
TEST_F(StatusTest, TheSatelliteCharacterBits) {
    struct Case {
        char sat;
        std::string name, mark;
    };
    for (const Case& c : std::vector<Case>{{' ', "Galaxy-3R ", "ON SATELLITE"},
                                           {'1', "galaxy-3r ", "            "},
                                           {'2', "          ", "            "},
                                           {'3', "galaxy-3r ", "            "},
                                           {'0', "Galaxy-3R ", "ON SATELLITE"}}) {
        peer.answer(status_reply(Status{.name = "Galaxy-3R ", .sat = c.sat}));
        link.poll_status();
        EXPECT_EQ(text(9, 19, 10), c.name) << c.sat;
        EXPECT_EQ(text(9, 30, 12), c.mark) << c.sat;
    }
}

// The character less 32 holds two things: the bit worth 8 is autopol, and the rest is an index
// into the letters. '*' is 42, so 10, which is autopol on and index 2, "V". Index 4 prints a space
// and index 5 prints nothing.
TEST_F(StatusTest, ThePolarizationCharacter) {
    struct Case {
        char pol_char;
        bool autopol;
        std::string letter;  // empty: the field is left as it was
    };
    for (const Case& c : std::vector<Case>{{' ', false, "H"},
                                           {'!', false, "h"},
                                           {'"', false, "V"},
                                           {'#', false, "v"},
                                           {'$', false, " "},
                                           {'%', false, ""},
                                           {'(', true, "H"},
                                           {')', true, "h"},
                                           {'*', true, "V"},
                                           {'+', true, "v"},
                                           {',', true, " "},
                                           {'-', true, ""}}) {
        // A mark on the letter's own cell, screen position (12, 30), tells a field that was left
        // alone from one that was overwritten with a space.
        scr.print_at(11, 29, "#");
        peer.answer(status_reply(Status{.pol_char = c.pol_char}));
        link.poll_status();
        EXPECT_EQ(st.autopol_enabled, c.autopol) << c.pol_char;
        EXPECT_EQ(text(15, 19, 8), c.autopol ? "Enabled " : "Disabled") << c.pol_char;
        EXPECT_EQ(text(12, 30, 1), c.letter.empty() ? "#" : c.letter) << c.pol_char;
    }
}

// Every code of every status table, with the text it shows and whether it raises the alarm.
TEST_F(StatusTest, EveryStatusTable) {
    struct Table {
        const char* name;
        // A pointer to the member of Status that this table drives, so that one loop can set a
        // different character for each table.
        char Status::*field;
        int row, col, width;
        // A code with no entry leaves the field as it was, which is not the same as an entry made
        // of blanks: code 32 of an axis wipes the field, code 33 does not touch it.
        std::map<int, std::string> texts;  // codes with a text; the others show nothing
        int first, last;
        // Separate from the texts because the two do not coincide: azimuth codes 43 and 44 raise
        // the alarm without any text, and so do system codes 44 to 47.
        std::function<bool(int)> alarm;
    };
    const std::string blank12(12, ' ');
    // The two axes share their codes, but the directions have to be read with care: 36 is east for
    // azimuth and down for elevation, 37 is west and up. Most system texts have 12 characters,
    // while the field is 15 wide to hold "Elevation Drive".
    const std::vector<Table> tables = {
        {"azimuth",
         &Status::az_status,
         10,
         30,
         12,
         {{32, blank12},
          {34, "East Limit  "},
          {35, "West Limit  "},
          {36, "Move East   "},
          {37, "Move West   "},
          {39, "Auto Move   "},
          {40, "RunAway     "},
          {41, "Jammed      "},
          {42, "Limit       "},
          {45, "Overcurrent1"},
          {46, "OverCurrent2"},
          {47, "OverCurrent3"}},
         32,
         47,
         [](int code) { return code > 39; }},
        {"elevation",
         &Status::el_status,
         11,
         30,
         12,
         {{32, blank12},
          {34, "Down Limit  "},
          {35, "Up Limit    "},
          {36, "Move Down   "},
          {37, "Move Up     "},
          {39, "Auto Move   "},
          {40, "RunAway     "},
          {41, "Jammed      "},
          {42, "Limit       "},
          {45, "Overcurrent1"},
          {46, "OverCurrent2"},
          {47, "OverCurrent3"}},
         32,
         47,
         [](int code) { return code > 39; }},
        {"polarizer",
         &Status::pol_status,
         12,
         33,
         8,
         {{32, "        "}, {33, "CW JOG  "}, {34, "CCW JOG "}, {35, "TOGGLE  "}},
         32,
         35,
         [](int) { return false; }},
        {"system",
         &Status::system,
         15,
         53,
         15,
         {{32, blank12},
          {33, "Low Battery "},
          {34, "Azimuth Drive  "},
          {35, "Elevation Drive"},
          {36, "Azim Count  "},
          {37, "Elev Count  "},
          {38, "Azim Limit  "},
          {39, "Elev Limit  "},
          {40, "Az/El Flag  "},
          {41, "Azim Slow   "},
          {42, "Elev Slow   "},
          {43, "Comm Port   "}},
         32,
         47,
         [](int code) { return code != 32; }},
    };
    for (const Table& t : tables) {
        for (int code = t.first; code <= t.last; ++code) {
            const std::string marker(static_cast<std::size_t>(t.width), '#');
            // Each code starts from an empty screen, so that nothing left by the previous pop-up
            // can be mistaken for this code's text.
            p.screen.clear();
            // The field is filled with marks first, so that any column the poll does not write can
            // be seen. The minus ones turn screen positions into positions in the window.
            scr.print_at(t.row - 1, t.col - 1, marker);
            Status s;
            s.*t.field = static_cast<char>(code);
            peer.answer(status_reply(s));
            op.seen.clear();
            const bool alarm = t.alarm(code);
            // Enter is queued only for codes that raise the alarm. An alarm that should not come
            // is caught by the snapshot count below.
            if (alarm) op.enter();
            link.poll_status();

            ASSERT_EQ(op.seen.size(), alarm ? 1u : 0u) << t.name << " " << code;
            EXPECT_EQ(st.alarm_seen, alarm) << t.name << " " << code;
            // The poll sets this flag and does not clear it on the next good reply, so it is reset
            // here to keep one code from passing for another.
            st.alarm_seen = false;
            // Closing the pop-up blanks the system text, so for an alarm the field is read from
            // the snapshot taken when the operator was asked for a key.
            const host::CellScreen& shown = alarm ? op.seen[0].screen : p.screen;
            const auto it = t.texts.find(code);
            std::string expected = marker;
            // A text shorter than the field leaves the marks after it: "Low Battery " is followed
            // by "###". No text may be longer than the field's width, or substr would throw.
            if (it != t.texts.end()) expected = it->second + marker.substr(it->second.size());
            EXPECT_EQ(text(shown, t.row, t.col, t.width), expected) << t.name << " " << code;
        }
    }
}

// "Enabled" is one letter shorter than "Disabled", so without a space after it the last "d" would
// stay on the screen. The check reads nine columns to see past both words.
TEST_F(StatusTest, EnabledCoversAllOfAnEarlierDisabled) {
    peer.answer(status_reply(Status{.pol_char = ' '}));
    link.poll_status();
    ASSERT_EQ(text(15, 19, 8), "Disabled");
    peer.answer(status_reply(Status{.pol_char = '('}));
    link.poll_status();
    EXPECT_EQ(text(15, 19, 9), "Enabled  ");
}

// A status character outside its table: error 9, none of the fields of that poll shown, and
// no flag changed by the positions read before the faulty one.
TEST_F(StatusTest, UnreadableStatusCharactersAreError9AndNothingIsPrinted) {
    struct Case {
        const char* what;
        Status status;
    };
    // The axis and system tables run from 32 to 47, so '0' (48) is the first code past the end and
    // 31 the last before the start. '8' is 56: less 32 it is 24, and taking off the autopol bit
    // leaves index 16. Two cases put a valid character that would set a flag before the bad one.
    const std::vector<Case> cases = {
        {"azimuth 48", Status{.az_status = '0'}},
        {"azimuth 31", Status{.az_status = '\x1F'}},
        {"elevation 48", Status{.el_status = '0'}},
        {"elevation after an azimuth fault", Status{.az_status = ')', .el_status = '0'}},
        {"polarizer 36", Status{.pol_status = '$'}},
        {"system after autopol on", Status{.pol_char = '(', .system = '0'}},
        {"polarization index 6", Status{.pol_char = '&'}},
        {"polarization with autopol, index 16", Status{.pol_char = '8'}},
        {"polarization below its base", Status{.pol_char = '\x17'}},
    };
    for (const Case& c : cases) {
        p.screen.clear(0x70);
        // A full copy of the cells, so that a change of colour would count as well as a change of
        // text.
        const auto before = p.screen.cells();
        st.az_fault = false;
        Status s = c.status;
        // A name that is not on the screen yet, so that it would show up if the fields were
        // printed before the whole reply had been checked.
        s.name = "NEW NAME  ";
        peer.answer(status_reply(s));
        EXPECT_EQ(error_number_of([&] { link.poll_status(); }), 9) << c.what;
        EXPECT_EQ(p.screen.cells(), before) << c.what;
        EXPECT_FALSE(st.autopol_enabled) << c.what;
        // The case with ')' for azimuth would set this flag if each position were stored as soon
        // as it was read.
        EXPECT_FALSE(st.az_fault) << c.what;
        EXPECT_EQ(p.speaker.beeps, 0) << c.what;
    }
}

TEST_F(StatusTest, AFailedPollChangesNothingOnTheScreen) {
    peer.answer(status_reply(Status{}));
    link.poll_status();
    // A copy, not a reference: the poll below goes on changing the platform's screen.
    const host::CellScreen before = p.screen;
    peer.silence();
    op.enter();
    link.poll_status();
    EXPECT_FALSE(st.controller_online);
    // The pop-up has come and gone (it leaves its colour on the cells it did not print).
    ASSERT_EQ(op.seen.size(), 1u);
    // Only the text is compared, row by row. It includes "ON LINE" on row 16, which stays although
    // controller_online is now false.
    for (int row = 1; row <= host::screen_rows; ++row)
        EXPECT_EQ(text(row, 1, 80), before.text(row)) << row;
    EXPECT_TRUE(attrs_are(p.screen, 9, 19, 22, 0x70));
}

// One pop-up serves all three sources. A fault of an axis alone leaves the system text blank, and
// when an axis and the system report together there is still one pop-up, with the system's text.
// That text starts at column 53, one space after "ALARM:" at column 46.
TEST_F(StatusTest, TheAlarmPopup) {
    struct Case {
        char az, el, system;
        std::string line;
    };
    for (const Case& c : std::vector<Case>{
             {')', ' ', ' ', "ALARM:" + std::string(13, ' ')},
             {' ', '(', ' ', "ALARM:" + std::string(13, ' ')},
             {' ', ' ', '!', "ALARM: Low Battery "},
             {'-', '/', '#', "ALARM: Elevation Drive"},
         }) {
        p.speaker.beeps = 0;
        op.seen.clear();
        // The operator is asked again after each key that does not close the pop-up, so two wrong
        // keys and Enter give three snapshots.
        op.press(host::key_for_char('x')).press(host::keys::esc).enter();
        peer.answer(status_reply(Status{.az_status = c.az, .el_status = c.el, .system = c.system}));
        link.poll_status();

        ASSERT_EQ(op.seen.size(), 3u);  // only Enter closes it
        for (const auto& seen : op.seen) {
            EXPECT_EQ(text(seen.screen, 15, 46, static_cast<int>(c.line.size())), c.line);
            EXPECT_TRUE(attrs_are(seen.screen, 15, 45, 31, 0xF4));
            EXPECT_EQ(text(seen.screen, 16, 46, 23), "Press ENTER to Continue");
            EXPECT_TRUE(attrs_are(seen.screen, 16, 46, 23, 0x70));
        }
        // One beep for the whole pop-up: neither the wrong keys nor a second fault in the same
        // reply adds another.
        EXPECT_EQ(p.speaker.beeps, 1);
        EXPECT_TRUE(st.alarm_seen);
        // The separate fault flags are used up by the pop-up; alarm_seen alone remains, for the
        // caller to test and clear.
        EXPECT_FALSE(st.az_fault || st.el_fault || st.system_alarm);
        // Both lines blanked in the window's colours, the system text with them.
        EXPECT_EQ(text(15, 46, 26), std::string(26, ' '));
        EXPECT_EQ(text(16, 46, 26), std::string(26, ' '));
        EXPECT_TRUE(attrs_are(p.screen, 15, 46, 26, 0x70));
        EXPECT_TRUE(attrs_are(p.screen, 16, 46, 26, 0x70));
        st.alarm_seen = false;
    }
}

// The alarm does not empty the keyboard: an Enter typed while it beeps closes it.
TEST_F(StatusTest, AnEnterTypedDuringTheBeepClosesTheAlarm) {
    const std::int64_t start = p.clock.now_us();
    // The reply is held back 400 ms and the key comes 600 ms after the start, so the key falls
    // after the alarm has been raised and before the panel begins to wait for one.
    peer.answer(status_reply(Status{.system = '!'}), 400'000);
    p.keys.press_at(start + 600'000, host::keys::enter);
    link.poll_status();
    // No snapshot means that the operator was never asked: the key already in the keyboard was
    // enough. Had the alarm emptied the keyboard, that Enter would have been lost.
    EXPECT_TRUE(op.seen.empty());
    EXPECT_TRUE(st.alarm_seen);
    EXPECT_EQ(text(15, 46, 26), std::string(26, ' '));
}

}  // namespace
}  // namespace panel
