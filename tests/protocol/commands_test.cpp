/*
 * Checks what the command rules say of a code and its parameters, first on literals written by
 * hand and then on the builders' own commands, so that the two cannot drift apart.
 */
#include "protocol/commands.h"

#include <gtest/gtest.h>

namespace protocol {
namespace {

TEST(CommandFacts, CommandsForTheAxes) {
    EXPECT_TRUE(moves_axes('2', "HASTRA 1   "));
    EXPECT_TRUE(moves_axes('3', "US0100"));
    EXPECT_TRUE(moves_axes('3', "XS1000"));
    // Code 6 is split by its parameters: RA and RE count as moving the axes, PN does not, so the
    // code alone cannot decide it.
    EXPECT_TRUE(moves_axes('6', "RA"));
    EXPECT_TRUE(moves_axes('6', "RE"));
    EXPECT_FALSE(moves_axes('6', "PN"));
    EXPECT_FALSE(moves_axes('4', "W"));
    EXPECT_FALSE(moves_axes('1', ""));
    // The name leaves out the polarization letter V and the padding.
    EXPECT_EQ(command_name('2', "VASTRA 1   "), "Auto to ASTRA 1");
    EXPECT_EQ(command_name('3', "XS1000"), "the stop");
}

TEST(CommandFacts, TheBuildersAgreeWithTheFacts) {
    const Command s = stop();
    EXPECT_TRUE(is_stop(s.code, s.data));
    EXPECT_TRUE(moves_axes(s.code, s.data));
    const Command j = jog(JogDirection::east, JogSpeed::fast, 2000);
    // A jog and the stop share code 3; only the parameters tell EF2000 from XS1000.
    EXPECT_FALSE(is_stop(j.code, j.data));
    EXPECT_EQ(command_name(j.code, j.data), "a jog EF2000");
    const Command r = reset_drive(DriveAxis::elevation);
    EXPECT_TRUE(moves_axes(r.code, r.data));
    EXPECT_EQ(command_name(r.code, r.data), "a reset RE");
    for (const Command& q : {query(), query_id(), query_name(4)}) {
        EXPECT_TRUE(is_query(q.code)) << q.code;
        EXPECT_FALSE(moves_axes(q.code, q.data)) << q.code;
    }
    for (const Command& c : {s, j, r, polarizer(PolarizerMove::v), misc('P', 'F'),
                             auto_move(AutoPolarization::none, "ASTRA 1")}) {
        EXPECT_FALSE(is_query(c.code)) << c.code;
        EXPECT_EQ(parameter_length(c.code), c.data.size()) << c.code;
    }
}

}  // namespace
}  // namespace protocol
