/*
 * Checks how integer status codes turn into motion flags, concerned axes and words. Most checks
 * walk a local table of cases, and each row goes through the lookup functions on its own, with no
 * state kept between tests. Axis and system codes are separate sets that overlap in number: 34 is
 * a limit for an axis but "Azimuth Drive" for the system, so a code means nothing without its
 * table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "protocol/status_codes.h"
#include "protocol/status_texts.h"

namespace protocol {
namespace {

TEST(AxisStatus, WhatEachCodeSays) {
    struct Case {
        int code;
        bool moving, at_limit, fault;
        // Sign of the direction, -1 or 1, and 0 where the code tells none.
        int way;
    };
    // Direction and motion are independent: 34 and 35 stand at a limit yet keep a sign, while 39
    // moves with way 0.
    for (const Case c : {Case{32, false, false, false, 0}, Case{34, false, true, false, -1},
                         Case{35, false, true, false, 1}, Case{36, true, false, false, -1},
                         Case{37, true, false, false, 1}, Case{38, false, false, false, 0},
                         Case{39, true, false, false, 0}, Case{40, false, false, true, 0},
                         Case{47, false, false, true, 0}, Case{52, false, false, true, 0}}) {
        EXPECT_EQ(axis_moving(c.code), c.moving) << c.code;
        EXPECT_EQ(axis_at_limit(c.code), c.at_limit) << c.code;
        EXPECT_EQ(axis_fault(c.code), c.fault) << c.code;
        EXPECT_EQ(axis_way(c.code), c.way) << c.code;
    }
}

TEST(SystemStatus, TheAxesEachAlarmConcerns) {
    struct Case {
        int code;
        std::string_view word;
        bool azimuth, elevation;
    };
    // Codes 33 and 43 are alarms that concern neither axis, so they expect a filled result with
    // both flags false, not an empty one.
    for (const Case c :
         {Case{33, "Low Battery", false, false}, Case{34, "Azimuth Drive", true, false},
          Case{35, "Elevation Drive", false, true}, Case{36, "Azim Count", true, false},
          Case{37, "Elev Count", false, true}, Case{38, "Azim Limit", true, false},
          Case{39, "Elev Limit", false, true}, Case{40, "Az/El Flag", true, true},
          Case{41, "Azim Slow", true, false}, Case{42, "Elev Slow", false, true},
          Case{43, "Comm Port", false, false}}) {
        EXPECT_TRUE(system_alarm(c.code)) << c.code;
        EXPECT_EQ(status_word(system_status_text, c.code), c.word) << c.code;
        const std::optional<AlarmAxes> axes = alarm_axes(c.code);
        // Must be an ASSERT: the lines below dereference the optional, which is undefined when it
        // is empty. A failure ends the test, leaving later codes unchecked.
        ASSERT_TRUE(axes) << c.code;
        EXPECT_EQ(axes->azimuth, c.azimuth) << c.code;
        EXPECT_EQ(axes->elevation, c.elevation) << c.code;
    }
    EXPECT_FALSE(system_alarm(status::none));
    // 32 and 44 sit just outside the alarm range of 33 to 43, so they catch a bound that is off by
    // one.
    for (const int unknown : {32, 44, 47, 90}) EXPECT_FALSE(alarm_axes(unknown)) << unknown;
}

TEST(StatusTexts, WordsAreTheScreenTextsWithoutTheirPadding) {
    // The table keeps the padding, here six letters and six spaces; status_word drops it.
    EXPECT_EQ(az_status_text.at(41), "Jammed      ");
    EXPECT_EQ(status_word(az_status_text, 41), "Jammed");
    EXPECT_EQ(status_word(el_status_text, status::up_limit), "Up Limit");
    EXPECT_EQ(status_word(pol_motion_text, status::ccw_jog), "CCW JOG");
    // The space, a code without a text and one outside the table have no word.
    EXPECT_EQ(status_word(az_status_text, status::none), "");
    EXPECT_EQ(status_word(az_status_text, 43), "");
    EXPECT_EQ(status_word(pol_motion_text, 36), "");
    EXPECT_EQ(status_word(system_status_text, 31), "");
}

TEST(StatusTexts, DriveFaultNamesInTheLog) {
    struct Case {
        int code;
        // An empty optional means no name, and it does not compare equal to an empty string.
        std::optional<std::string_view> name;
    };
    // The named codes have a gap: 43 and 44 give nothing between "Limit" and the three codes that
    // share "Overcurrent". 39 and 48 test both outer edges.
    for (const Case c :
         {Case{40, "RunAway"}, Case{41, "Jammed"}, Case{42, "Limit"}, Case{43, std::nullopt},
          Case{44, std::nullopt}, Case{45, "Overcurrent"}, Case{46, "Overcurrent"},
          Case{47, "Overcurrent"}, Case{39, std::nullopt}, Case{48, std::nullopt}})
        EXPECT_EQ(drive_fault_name(c.code), c.name) << c.code;
}

}  // namespace
}  // namespace protocol
