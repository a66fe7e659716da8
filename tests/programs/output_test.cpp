// Output that cannot be written is never lost without a word: the program says so on standard
// error and ends with status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace programs::testing {
namespace {

// A site in Kansas and two satellites, one entry a line.
const std::string site_entries = "38.30\n-95.15\n-101.0\n23000\n31000\n-125.0\n41000\n27000\n";

TEST(LostOutput, IsToldOnStandardErrorWithStatusOne) {
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string input;
        std::string output;  // empty: closed
        int status;
        std::string message;  // expected on standard error; empty: nothing at all
    };
    const Case cases[] = {
        {"results to a full disk",
         {DISHCAL_PATH},
         site_entries,
         "/dev/full",
         1,
         "dishcal: cannot write to standard output: No space left on device\n"},
        {"results to a closed descriptor",
         {DISHCAL_PATH},
         site_entries,
         "",
         1,
         "dishcal: cannot write to standard output: Bad file descriptor\n"},
        {"results written", {DISHCAL_PATH}, site_entries, "/dev/null", 0, ""},
        {"dishcal --help",
         {DISHCAL_PATH, "--help"},
         "",
         "/dev/full",
         1,
         "dishcal: cannot write to standard output: No space left on device\n"},
        {"ctlpanel --help",
         {CTLPANEL_PATH, "--help"},
         "",
         "/dev/full",
         1,
         "ctlpanel: cannot write to standard output: No space left on device\n"},
        {"cmdterm --version",
         {CMDTERM_PATH, "--version"},
         "",
         "/dev/full",
         1,
         "cmdterm: cannot write to standard output: No space left on device\n"},
        {"mx8ksim --help",
         {MX8KSIM_PATH, "--help"},
         "",
         "/dev/full",
         1,
         "mx8ksim: cannot write to standard output"},
        // Nothing to write, nothing lost.
        {"nothing written",
         {CMDTERM_PATH, "--bogus"},
         "",
         "",
         2,
         "cmdterm: takes no arguments (try --help)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended r = run_program({c.argv, c.input, c.output, "", {}});
        EXPECT_EQ(r.status, c.status) << r.err;
        if (c.message.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace programs::testing
