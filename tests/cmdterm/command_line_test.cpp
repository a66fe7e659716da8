/*
 * Gives handle_command_line argument lists and checks the three things that come back: the status,
 * the text on out and the text on err. The helper run passes string streams and gathers all three
 * in an Outcome. No status means that the program goes on to start; 0 comes with an answer on out,
 * 2 with a refusal on err.
 */
#include "cmdterm/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/core/version.h"

namespace cmdterm {
namespace {

struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

Outcome run(std::vector<std::string_view> args) {
    std::ostringstream out, err;
    const auto status = handle_command_line(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, HelpNamesEveryMenuLetterAndThePorts) {
    const Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_TRUE(o.out.starts_with("Usage: cmdterm\n")) << o.out;
    // The menu entries are searched with their newlines and indent, so a letter counts only at the
    // start of its line.
    for (const char* line :
         {"\n  A Speed            the jog speed: F fast, S slow\n", "\n  D Query_Id\n",
          "\n  G Auto             asks for the polarization and the satellite name\n",
          "\n  T Az_El_Stop\n", "\n  W Exit\n\n", "TRANSMIT", "RECEIVE", "MX8K_COM1", "MX8K_COM2"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line;
}

TEST(CommandLine, RunsWithoutArgumentsAnswersVersionAndRefusesAnythingElse) {
    const std::string refused = "cmdterm: takes no arguments (try --help)\n";
    struct Case {
        std::vector<std::string_view> args;
        std::optional<int> status;
        std::string out, err;
    };
    // The last case shows that a known option followed by anything else is refused, not answered.
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--version"}, 0, "cmdterm (mx8k) " + std::string(host::version) + "\n", ""},
        {{"COM1"}, 2, "", refused},
        {{"--help", "x"}, 2, "", refused},
    };
    for (const Case& c : cases) {
        const Outcome o = run(c.args);
        const std::string args = c.args.empty() ? "(none)" : std::string(c.args[0]);
        EXPECT_EQ(o.status, c.status) << args;
        EXPECT_EQ(o.out, c.out) << args;
        EXPECT_EQ(o.err, c.err) << args;
    }
}

}  // namespace
}  // namespace cmdterm
