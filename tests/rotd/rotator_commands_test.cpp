#include "rotd/rotator_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "rotd/rotator_session.h"
#include "support/fake_rotator.h"

namespace rotd {
namespace {

using testing::FakeRotator;

// The line that sends a row's command in its long form, with a valid value for each argument.
std::string line_for(const Command& c) {
    std::string line = "\\" + std::string(c.name);
    for (std::size_t i = 0; i < c.args.size(); ++i) line += " 1";
    return line + "\n";
}

TEST(RotatorCommands, EachRowIsFoundByItsLetterAndName) {
    for (const Command& c : rotator_commands()) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_LE(c.args.size(), max_args);
        EXPECT_EQ(c.effect == Effect::quits, c.handler == nullptr);
        // Another row with the same letter would never be reached; one with the same long name
        // only as a second letter for the same command.
        if (c.letter != 0) {
            EXPECT_EQ(find_command(c.letter), &c);
        }
        const Command* by_name = find_command(c.name);
        ASSERT_NE(by_name, nullptr);
        EXPECT_EQ(by_name->effect, c.effect);
        EXPECT_EQ(by_name->handler, c.handler);
    }
    EXPECT_EQ(find_command('x'), nullptr);
    EXPECT_EQ(find_command(char{0}), nullptr);
    EXPECT_EQ(find_command("dump_caps"), nullptr);
}

TEST(RotatorCommands, AHandlerGivesAValueForEachLabelAndOnlyTheMovingOnesAct) {
    for (const Command& c : rotator_commands()) {
        if (!c.handler) continue;
        SCOPED_TRACE(std::string(c.name));
        FakeRotator rot;
        const Answer a = c.handler(rot, Args{}, no_client);
        EXPECT_EQ(a.code, rprt::ok);
        EXPECT_EQ(a.values.size(), c.outputs.size());
        // A row that reads is served to a read-only client: it must not act on the rotator;
        // one that moves does.
        EXPECT_EQ(rot.calls.empty(), c.effect == Effect::reads);
    }
}

TEST(RotatorCommands, ReadOnlyRefusesEveryRowThatMoves) {
    for (const Command& c : rotator_commands()) {
        if (c.effect != Effect::moves) continue;
        const std::string line = line_for(c);
        SCOPED_TRACE(line);
        FakeRotator rot;
        RotatorSession s(rot, true);
        EXPECT_EQ(s.feed(line).text, "RPRT -9\n");
        EXPECT_TRUE(rot.calls.empty());
        RotatorSession writable(rot, false);
        EXPECT_EQ(writable.feed(line).text, "RPRT 0\n");
        EXPECT_FALSE(rot.calls.empty());
    }
}

}  // namespace
}  // namespace rotd
