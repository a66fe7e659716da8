#include "cmdterm/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace cmdterm {
namespace {

TEST(CommandLine, AnswersHelpAndVersionAndRefusesAnythingElse) {
    struct Case {
        std::vector<std::string_view> args;
        std::optional<int> status;
        const char* out;
        const char* err;
    };
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--help"}, 0, "MX8K_COM1", ""},
        {{"--version"}, 0, "cmdterm (mx8k) " MX8K_VERSION "\n", ""},
        {{"COM1"}, 2, "", "cmdterm: takes no arguments (try --help)\n"},
        {{"--help", "x"}, 2, "", "cmdterm: takes no arguments (try --help)\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(handle_command_line(c.args, out, err), c.status);
        EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
        EXPECT_EQ(err.str(), c.err);
    }
}

}  // namespace
}  // namespace cmdterm
