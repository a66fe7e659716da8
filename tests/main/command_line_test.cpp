// The command line: --help, --version, and nothing else.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ctlpanel/main/command_line.h"
#include "host/core/version.h"

namespace panel {
namespace {

// An empty status means that the panel is to run; a number is the exit status to end with at once.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

// Passes string streams in place of the standard ones, so that each test sees what went to which.
Outcome run(std::vector<std::string_view> args) {
    std::ostringstream out, err;
    const auto status = handle_command_line(args, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, NoArgumentsRunsThePanel) {
    const Outcome o = run({});
    EXPECT_FALSE(o.status);
    EXPECT_EQ(o.out + o.err, "");
}

TEST(CommandLine, HelpNamesTheKeysTheFilesAndTheEnvironment) {
    const Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // Looks for single words only, which leaves the rest of the help text free to change.
    for (const char* word : {"Usage: ctlpanel", "SPACE BAR", "Esc", "mx8kcfg.tab", "Message.txt",
                             "MX8K_COM1", "MX8K_TRACE"})
        EXPECT_NE(o.out.find(word), std::string::npos) << word;
}

TEST(CommandLine, Version) {
    const Outcome o = run({"--version"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "ctlpanel (mx8k) " + std::string(host::version) + "\n");
}

TEST(CommandLine, AnyOtherArgumentIsRefused) {
    // Options count only when alone, so two good ones together are refused as well. The refusal
    // goes to the error stream, with status 2 and nothing on the ordinary output.
    for (const auto& args : std::vector<std::vector<std::string_view>>{
             {"-h"}, {"mx8kcfg.tab"}, {"--help", "--version"}, {"--version", "x"}}) {
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2) << args[0];
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "ctlpanel: takes no arguments (try --help)\n");
    }
}

}  // namespace
}  // namespace panel
