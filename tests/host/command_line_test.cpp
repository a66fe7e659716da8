// The command line every program reads: --help, --version, and the options a program adds.
#include "host/core/command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/core/version.h"

namespace host {
namespace {

// The defaults double as the expected values of options a case leaves out, so they must themselves
// be acceptable: 1 lies within 1 to 9, and "none" passes the final check.
struct Settings {
    bool quiet = false;
    int count = 1;
    std::string name = "none";
};

// An empty status means the parse answered nothing and the program would go on; otherwise it is
// the exit status, 0 after help or version and 2 after a refusal.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
    Settings settings;
};

// "tool" with no options of its own, or with --quiet, --count 1 to 9 and --name (which refuses
// "bad" in its final check), as a program adds them.
Outcome run(bool with_options, std::vector<std::string_view> args) {
    // The options store into o.settings and the final check refers to it, so o has to exist before
    // the command line is set up and outlive the parse.
    Outcome o;
    // Only the tool with options gets the short form, so -h is refused with status 2 without them
    // and prints the usage with them.
    CommandLine line("tool", "Usage: tool\n", with_options ? "--help,-h" : "--help");
    if (with_options) {
        line.flag("--quiet", o.settings.quiet);
        line.number("--count", o.settings.count, 1, 9);
        line.text("--name", o.settings.name);
        // CLI11 calls this after the options are stored, so it sees the final name; what it throws
        // comes back from the parse as status 2 with this text as the reason.
        line.app().final_callback([&] {
            if (o.settings.name == "bad") throw CLI::ValidationError("--name bad is refused");
        });
    }
    std::ostringstream out, err;
    o.status = line.parse(args, out, err);
    o.out = out.str();
    o.err = err.str();
    return o;
}

std::string shown(const std::vector<std::string_view>& args) {
    std::string s;
    for (std::string_view a : args) s += std::string(a) + " ";
    return s;
}

const std::string version_line = "tool (mx8k) " + std::string(version) + "\n";

// Help and version count only as the sole argument, spelled exactly; even the two together are
// refused. The refusal is the same line whatever the argument was.
TEST(CommandLine, WithoutOptionsAnswersHelpOrVersionAloneAndRefusesTheRest) {
    const std::string refused = "tool: takes no arguments (try --help)\n";
    struct Case {
        std::vector<std::string_view> args;
        std::optional<int> status;
        std::string out, err;
    };
    const Case cases[] = {
        {{}, std::nullopt, "", ""},
        {{"--help"}, 0, "Usage: tool\n", ""},
        {{"--version"}, 0, version_line, ""},
        {{"-h"}, 2, "", refused},
        {{"--help=1"}, 2, "", refused},
        {{"--help", "--version"}, 2, "", refused},
        {{"--version", "x"}, 2, "", refused},
        {{"COM1"}, 2, "", refused},
        {{"--"}, 2, "", refused},
    };
    for (const Case& c : cases) {
        const Outcome o = run(false, c.args);
        EXPECT_EQ(o.status, c.status) << shown(c.args);
        EXPECT_EQ(o.out, c.out) << shown(c.args);
        EXPECT_EQ(o.err, c.err) << shown(c.args);
    }
}

// A repeated option overwrites the earlier value: --count=3 and then --count 7 leaves 7.
TEST(CommandLine, ReadsOptionsInBothFormsAndTheLastOneCounts) {
    struct Case {
        std::vector<std::string_view> args;
        bool quiet;
        int count;
        std::string name;
    };
    const Case cases[] = {
        {{}, false, 1, "none"},
        {{"--quiet", "--count", "5", "--name=ASTRA 2"}, true, 5, "ASTRA 2"},
        {{"--count=3", "--count", "7"}, false, 7, "none"},
        {{"--name=-x"}, false, 1, "-x"},  // a value that looks like an option
    };
    for (const Case& c : cases) {
        const Outcome o = run(true, c.args);
        EXPECT_EQ(o.status, std::nullopt) << shown(c.args) << o.err;
        EXPECT_EQ(o.out + o.err, "") << shown(c.args);
        EXPECT_EQ(o.settings.quiet, c.quiet) << shown(c.args);
        EXPECT_EQ(o.settings.count, c.count) << shown(c.args);
        EXPECT_EQ(o.settings.name, c.name) << shown(c.args);
    }
}

// Help beats version even when it comes second. A repeat is range-checked too, so 4 followed by 10
// is refused for the 10. The next option is not taken as a missing value, and of two stray
// arguments the first is named.
TEST(CommandLine, WithOptionsHelpWinsAndAWrongArgumentIsNamed) {
    struct Case {
        std::vector<std::string_view> args;
        std::optional<int> status;
        std::string out, reason;  // reason: the first line written to err
    };
    const Case cases[] = {
        {{"-h"}, 0, "Usage: tool\n", ""},
        {{"--version", "--help"}, 0, "Usage: tool\n", ""},
        {{"--version"}, 0, version_line, ""},
        {{"--count", "0"}, 2, "", "--count: \"0\" is not a number from 1 to 9"},
        {{"--count=5x"}, 2, "", "--count: \"5x\" is not a number from 1 to 9"},
        {{"--count", "4", "--count", "10"}, 2, "", "--count: \"10\" is not a number from 1 to 9"},
        {{"--count"}, 2, "", "--count needs a value"},
        {{"--count", "--quiet"}, 2, "", "--count needs a value"},
        {{"--name="}, 2, "", "--name needs a value"},
        {{"--quiet=yes"}, 2, "", "--quiet takes no value"},
        {{"--frob"}, 2, "", "unknown argument \"--frob\" (--help lists them)"},
        {{"--quiet", "stray", "more"}, 2, "", "unknown argument \"stray\" (--help lists them)"},
        // bytes from the command line are quoted, never sent to the terminal as they are
        {{"\x1b[2J"}, 2, "", "unknown argument \"\\x1B[2J\" (--help lists them)"},
        {{"--name", "bad"}, 2, "", "--name bad is refused"},
    };
    for (const Case& c : cases) {
        const Outcome o = run(true, c.args);
        EXPECT_EQ(o.status, c.status) << shown(c.args);
        EXPECT_EQ(o.out, c.out) << shown(c.args);
        // A refusal is two lines, the reason after the program's name and then the hint; a case
        // with no reason expects err to stay empty.
        const std::string err =
            c.reason.empty() ? "" : "tool: " + c.reason + "\nTry \"tool --help\".\n";
        EXPECT_EQ(o.err, err) << shown(c.args);
    }
}

}  // namespace
}  // namespace host
