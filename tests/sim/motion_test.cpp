// The drives: Auto moves, jogs, stops, limits, the polarizer, faults and resets, and what the
// status reply shows of them, all on fake time.
#include <gtest/gtest.h>

#include "line_fixture.h"

namespace sim::testing {
namespace {

// Reply fields.
std::string sat_name(const Bytes& r) {
    // The name comes back with its padding, ten characters wide, so the tests compare it with text
    // such as "HOTBIRD   ", trailing spaces included.
    return status_of(r).name;
}
// The satellite field is cast to the character sent on the wire: ' ' on a satellite, '!' near one
// and '"' between them, as the tests below expect.
char sat_char(const Bytes& r) {
    return static_cast<char>(status_of(r).satellite);
}
// Joins the two five-digit fields with no separator, so azimuth 43500 and elevation 9045 read
// "4350009045". The leading zeros matter: a test that splits the text again takes characters 0 to
// 4 as azimuth and the rest as elevation.
std::string az_el(const Bytes& r) {
    const protocol::StatusReply s = status_of(r);
    return s.azimuth + s.elevation;
}
std::string azimuth(const Bytes& r) {
    return status_of(r).azimuth;
}
std::string elevation(const Bytes& r) {
    return status_of(r).elevation;
}
std::string pol_pos(const Bytes& r) {
    return status_of(r).polarizer;
}
char pol_char(const Bytes& r) {
    return static_cast<char>(status_of(r).polarization);
}
char az_st(const Bytes& r) {
    return static_cast<char>(status_of(r).az_status);
}
char el_st(const Bytes& r) {
    return static_cast<char>(status_of(r).el_status);
}
char pol_st(const Bytes& r) {
    return static_cast<char>(status_of(r).pol_status);
}

// The first satellite in the list is also where the dish starts, so the tests put the starting
// point first. The rate is in counts a second; the list is taken by value and moved into the
// configuration.
ModelConfig with(std::vector<Satellite> sats, int rate = 500) {
    ModelConfig c;
    c.satellites = std::move(sats);
    c.rate = rate;
    return c;
}

TEST(AutoMove, EndsOnTheSatelliteWithinTheTimeTheRateGives) {
    ModelLine line;  // starts on TELSTAR 11 (43500, 9045); HOTBIRD is at (31648, 16215)
    const std::int64_t start = line.now;
    // The data is one polarization letter, here blank, and then the name padded to ten characters.
    // The reply already shows both axes in motion.
    Bytes r = line.send(frame('2', " HOTBIRD   "));
    ASSERT_EQ(r.size(), protocol::status_reply_length);
    EXPECT_EQ(az_st(r), '\'');
    EXPECT_EQ(el_st(r), '\'');

    // The longer axis decides: 43500 - 31648 = 11852 counts at 500 counts a second.
    const std::int64_t move_us = (11852 * 1'000'000LL + 499) / 500;
    // A bound in case the status stays on Auto Move: 1000 polls of 250 ms are at least 250 s of
    // fake time, while the move should take 23.704 s.
    int polls = 0;
    while (el_st(r) != ' ') {
        ASSERT_LT(++polls, 1000) << "the move never ends";
        // The elevation has 16215 - 9045 = 7170 counts to go and arrives after about 14.3 s, some
        // 9 s before the azimuth. Its status must still read Auto Move in that gap, so the loop
        // can watch the elevation alone.
        EXPECT_EQ(az_st(r), '\'') << "both axes show Auto Move until both have arrived";
        line.wait_ms(250);
        r = line.query();
    }
    // Counted from before the command was sent, so the time its reply took is part of it. The
    // upper limit below allows for that: 23.704 s, one poll period and 0.4 s for replies.
    const std::int64_t took = line.now - start;
    EXPECT_GE(took, move_us);
    EXPECT_LE(took, move_us + 250'000 + 2 * 200'000)
        << "a poll period and two replies late at most";
    EXPECT_EQ(sat_name(r), "HOTBIRD   ");
    EXPECT_EQ(sat_char(r), ' ') << "ON SATELLITE";
    EXPECT_EQ(az_el(r), "3164816215");
    EXPECT_EQ(az_st(r), ' ');
}

TEST(AutoMove, ShowsNearbySatellitesOnTheWayAndNoneBetween) {
    // At 100 counts a second the 2000 counts from A to B take 20 s, slow enough to look at the
    // name field several times on the way.
    ModelLine line(with({{"A", 1000, 1000, 'H'}, {"B", 3000, 1000, 'H'}}, 100));
    line.send(frame('2', " b         "));  // names in any case
    line.wait_ms(1000);                    // 100 counts from A: near it
    Bytes r = line.query();
    EXPECT_EQ(sat_name(r), "A         ");
    EXPECT_EQ(sat_char(r), '!');
    // A little over 6 s have now passed, so the azimuth is past 1600: more than 600 counts from A
    // and still over 1000 from B. Neither counts as near, and the name field is blank.
    line.wait_ms(5000);  // halfway
    r = line.query();
    EXPECT_EQ(sat_char(r), '"');
    EXPECT_EQ(sat_name(r), "          ");
    line.wait_ms(20000);
    r = line.query();
    EXPECT_EQ(sat_name(r), "B         ");
    EXPECT_EQ(sat_char(r), ' ');
}

// H and V name the polarizer position outright, and P takes the one stored with the satellite. A
// blank leaves the polarizer alone unless autopol is on, when the stored one is used as with P.
TEST(AutoMove, PolarizationLetterChoosesThePolarizer) {
    struct Case {
        char letter;
        bool autopol;
        const char* pos;  // where the polarizer ends
    };
    // The target is stored with V; the dish starts on an H satellite (polarizer at 25).
    for (const Case& c : {Case{'H', false, "25"}, Case{'V', false, "75"}, Case{'P', false, "75"},
                          Case{' ', false, "25"}, Case{' ', true, "75"}}) {
        // The two satellites are 100 counts apart, a fifth of a second at rate 500, so the 5 s
        // wait below is there for the polarizer, which may have to turn from 25 to 75.
        ModelLine line(with({{"HSAT", 1000, 1000, 'H'}, {"VSAT", 1100, 1000, 'V'}}));
        // Autopol has to be on before the Auto command goes out, since this is what gives a blank
        // letter its other meaning.
        if (c.autopol) line.send(frame('6', "PN"));
        line.send(frame('2', std::string(1, c.letter) + "VSAT      "));
        line.wait_ms(5000);
        EXPECT_EQ(pol_pos(line.query()), c.pos) << "letter '" << c.letter << "'";
    }
}

TEST(AutoMove, AStopEndsItWhereTheDishIs) {
    ModelLine line;
    line.send(frame('2', " HOTBIRD   "));
    line.wait_ms(2000);
    // X in the direction place is a stop. After 2 s about 1000 of the 11852 counts are done, so it
    // comes well inside the move, and its own reply gives the position where the dish halted.
    Bytes r = line.send(frame('3', "XS1000"));
    EXPECT_EQ(az_st(r), ' ');
    EXPECT_EQ(el_st(r), ' ');
    const std::string stopped_at = az_el(r);
    line.wait_ms(5000);
    EXPECT_EQ(az_el(line.query()), stopped_at);
}

struct JogCase {
    const char* frame_data;
    // Counts are rate times duration. EF2000 is 500 a second for 2 s, 1000 counts, and east lowers
    // the azimuth. DS1000 is slow, 50 a second for 1 s, so 50 counts down. US0010 gives 0.05 * 10
    // = 0.5 counts and is expected to end one count up; a zero duration moves nothing and shows no
    // jog status.
    int az_delta, el_delta;  // counts after the jog, at rate 500
    char az_status, el_status;
};

class Jogs : public ::testing::TestWithParam<JogCase> {};

TEST_P(Jogs, MoveOneAxisForTheDuration) {
    const JogCase& c = GetParam();
    // The middle of the travel keeps the jogs away from the limits and both numbers at five
    // digits, which lets the expected text below be built without padding.
    ModelLine line(with({{"MID", 30000, 20000, 'H'}}));
    Bytes r = line.send(frame('3', c.frame_data));
    EXPECT_EQ(az_st(r), c.az_status);
    EXPECT_EQ(el_st(r), c.el_status);
    // Longer than the longest jog in the list, 2 s, so the status must be back to blank and the
    // counts final.
    line.wait_ms(10000);
    r = line.query();
    EXPECT_EQ(az_el(r), std::to_string(30000 + c.az_delta) + std::to_string(20000 + c.el_delta));
    EXPECT_EQ(az_st(r), ' ');
    EXPECT_EQ(el_st(r), ' ');
}

// Fast jogs at the rate, slow ones at a tenth of it; durations in milliseconds.
INSTANTIATE_TEST_SUITE_P(
    EachDirection, Jogs,
    ::testing::Values(JogCase{"EF2000", -1000, 0, '$', ' '}, JogCase{"WF2000", 1000, 0, '%', ' '},
                      JogCase{"DS1000", 0, -50, ' ', '$'}, JogCase{"US0500", 0, 25, ' ', '%'},
                      JogCase{"US0010", 0, 1, ' ', '%'}, JogCase{"US0000", 0, 0, ' ', ' '}));

TEST(Jog, AStopCutsAJogShort) {
    ModelLine line(with({{"MID", 30000, 20000, 'H'}}));
    line.send(frame('3', "WS9999"));  // 500 counts at 50 a second
    line.wait_ms(1000);
    EXPECT_EQ(az_st(line.query()), '%');
    const Bytes r = line.send(frame('3', "XF0000"));
    EXPECT_EQ(az_st(r), ' ');
    const int stopped_at = std::stoi(azimuth(r));
    // The jog has run for 1 s plus the time the query and the stop took on the line. At 50 counts
    // a second that is more than 50 counts, and fewer than 100 as long as the total stays under 2
    // s.
    EXPECT_GT(stopped_at, 30050);
    EXPECT_LT(stopped_at, 30100);
    // Without the stop the jog would have had about 8 s left, so 20 s would show a jog that was
    // merely paused or still running.
    line.wait_ms(20000);
    EXPECT_EQ(std::stoi(azimuth(line.query())), stopped_at);
}

TEST(Jog, AJogEndsAnAutoMove) {
    ModelLine line;
    line.send(frame('2', " HOTBIRD   "));
    line.wait_ms(1000);
    // The jog is for the elevation, yet the azimuth must stop as well: an Auto move is ended as a
    // whole and not just on the axis that is jogged.
    const Bytes r = line.send(frame('3', "US0100"));
    EXPECT_EQ(az_st(r), ' ');
    EXPECT_EQ(el_st(r), '%');
    // The azimuth needed less than 24 s for the whole move, so after 30 s it would have reached
    // 31648 if the Auto move had gone on.
    line.wait_ms(30000);
    EXPECT_NE(azimuth(line.query()), "31648") << "the azimuth stopped where it was";
}

// Counts run from 0 to 65535 on both axes and are held there instead of wrapping. A fast jog of 1
// s is 500 counts: from 100 it would end at -400 and stays at 0, and from 65500 it would end at
// 66000 and stays at 65535.
TEST(Jog, CountsStopAtTheEndsOfTravelWithTheLimitStatus) {
    struct Case {
        int az, el;
        const char* jog;
        const char* counts;
        char az_status, el_status;
    };
    for (const Case& c : {Case{100, 500, "EF1000", "0000000500", '"', ' '},
                          Case{65500, 500, "WF1000", "6553500500", '#', ' '},
                          Case{500, 100, "DF1000", "0050000000", ' ', '"'},
                          Case{500, 65400, "UF1000", "0050065535", ' ', '#'}}) {
        ModelLine line(with(
            {{"EDGE", static_cast<std::uint16_t>(c.az), static_cast<std::uint16_t>(c.el), 'H'}}));
        line.send(frame('3', c.jog));
        line.wait_ms(3000);
        Bytes r = line.query();
        EXPECT_EQ(az_el(r), c.counts) << c.jog;
        // The limit status is still shown after the jog's time is over, unlike a jog status, which
        // goes back to blank.
        EXPECT_EQ(az_st(r), c.az_status) << c.jog;
        EXPECT_EQ(el_st(r), c.el_status) << c.jog;
        // A jog further into the limit does not move.
        r = line.send(frame('3', c.jog));
        EXPECT_EQ(az_el(r), c.counts);
    }
}

TEST(Polarizer, TogglesAndSkewsWithItsStatusThenRests) {
    ModelLine line;  // polarizer at H (25)
    Bytes r = line.send(frame('4', "V"));
    EXPECT_EQ(pol_st(r), '#');  // TOGGLE
    // The toggle from 25 to 75 must still be running after this second and be finished after the
    // next two. The status tells the two apart.
    line.wait_ms(1000);
    r = line.query();
    EXPECT_EQ(pol_st(r), '#');
    line.wait_ms(2000);
    r = line.query();
    EXPECT_EQ(pol_pos(r), "75");
    EXPECT_EQ(pol_st(r), ' ');
    EXPECT_EQ(pol_char(r), '"');  // V

    // A skew is one short step of 2 positions, done within a second, so 75 becomes 77 and the
    // status is blank again by the next query.
    r = line.send(frame('4', "C"));
    EXPECT_EQ(pol_st(r), '!');  // CW JOG
    line.wait_ms(1000);
    r = line.query();
    EXPECT_EQ(pol_pos(r), "77");
    EXPECT_EQ(pol_char(r), '#');  // v: near V, not on it
    EXPECT_EQ(pol_st(r), ' ');

    r = line.send(frame('4', "W"));
    EXPECT_EQ(pol_st(r), '"');  // CCW JOG
    line.wait_ms(1000);
    // Two steps back, 77 to 75 to 73, pass V and end as far below it as the first skew ended
    // above. The letter for near V must hold on both sides.
    line.send(frame('4', "W"));
    line.wait_ms(1000);
    EXPECT_EQ(pol_pos(line.query()), "73");

    line.send(frame('6', "PN"));
    // Autopol adds 8 to the polarization character: near V is 32 + 3, '#', and with autopol on it
    // becomes 43, '+'. Turning autopol off brings the '#' back with the polarizer unmoved.
    EXPECT_EQ(pol_char(line.query()), '+');  // 32 + 8 + 3
    line.send(frame('6', "PF"));
    EXPECT_EQ(pol_char(line.query()), '#');
}

TEST(Faults, StopTheDriveUntilItIsReset) {
    ModelLine line;
    line.send(frame('2', " HOTBIRD   "));
    line.wait_ms(1000);
    // The fault number is the code of the status character itself: 41 is ')'. The time is passed
    // in so that the position is settled at the moment of the fault.
    line.model.set_axis_fault(AxisId::az, 41, line.now);
    Bytes r = line.query();
    EXPECT_EQ(az_st(r), ')');  // Jammed
    EXPECT_EQ(el_st(r), ' ') << "the Auto move is over";
    const std::string stopped_at = az_el(r);

    // A faulted drive does not move, by Auto or by jog; the other one still jogs.
    line.send(frame('2', " HOTBIRD   "));
    line.send(frame('3', "EF1000"));
    line.wait_ms(2000);
    // The azimuth is compared by itself, the first five characters, because the elevation is free
    // to move while the azimuth drive is faulted.
    EXPECT_EQ(azimuth(line.query()), stopped_at.substr(0, 5));
    line.send(frame('3', "UF0100"));
    line.wait_ms(1000);
    EXPECT_NE(elevation(line.query()), stopped_at.substr(5));

    // RA resets the azimuth drive. The same EF1000 that did nothing before must now move it, which
    // shows that the fault was cleared and not just its display.
    r = line.send(frame('6', "RA"));
    EXPECT_EQ(az_st(r), ' ');
    line.send(frame('3', "EF1000"));
    line.wait_ms(2000);
    EXPECT_NE(azimuth(line.query()), stopped_at.substr(0, 5));
}

// Both drives start with a fault, 45 shown as '-' on the azimuth and 40 on the elevation. A reset
// that cleared more than the drive it names would blank the azimuth too.
TEST(Faults, ResetOfTheElevationDriveClearsOnlyItsOwnFault) {
    ModelLine line;
    line.model.set_axis_fault(AxisId::az, 45, line.now);
    line.model.set_axis_fault(AxisId::el, 40, line.now);
    Bytes r = line.send(frame('6', "RE"));
    EXPECT_EQ(az_st(r), '-');
    EXPECT_EQ(el_st(r), ' ');
}

}  // namespace
}  // namespace sim::testing
