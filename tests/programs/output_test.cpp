// Output that cannot be written is never lost without a word: the program says so on standard
// error and ends with status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/testing/child_process.h"

namespace {

using host::testing::ChildOptions;
using host::testing::ChildProcess;
using host::testing::Stream;

// A site in Kansas and two satellites, one entry a line.
const std::string site_entries = "38.30\n-95.15\n-101.0\n23000\n31000\n-125.0\n41000\n27000\n";

TEST(LostOutput, IsToldOnStandardErrorWithStatusOne) {
    struct Case {
        const char* name;
        std::string program;
        std::vector<std::string> args;
        std::string input;
        Stream out;
        int status;
        std::string message;  // expected on standard error; empty: nothing at all
    };
    const Case cases[] = {
        {"results to a full disk",
         DISHCAL_PATH,
         {},
         site_entries,
         Stream::full,
         1,
         "dishcal: cannot write to standard output: No space left on device\n"},
        {"results to a closed descriptor",
         DISHCAL_PATH,
         {},
         site_entries,
         Stream::closed,
         1,
         "dishcal: cannot write to standard output: Bad file descriptor\n"},
        {"results written", DISHCAL_PATH, {}, site_entries, Stream::null, 0, ""},
        {"dishcal --help",
         DISHCAL_PATH,
         {"--help"},
         "",
         Stream::full,
         1,
         "dishcal: cannot write to standard output: No space left on device\n"},
        {"ctlpanel --help",
         CTLPANEL_PATH,
         {"--help"},
         "",
         Stream::full,
         1,
         "ctlpanel: cannot write to standard output: No space left on device\n"},
        {"cmdterm --version",
         CMDTERM_PATH,
         {"--version"},
         "",
         Stream::full,
         1,
         "cmdterm: cannot write to standard output: No space left on device\n"},
        {"mx8ksim --help",
         MX8KSIM_PATH,
         {"--help"},
         "",
         Stream::full,
         1,
         "mx8ksim: cannot write to standard output"},
        // Nothing to write, nothing lost.
        {"nothing written", CMDTERM_PATH, {"--bogus"}, "", Stream::closed, 2, "cmdterm: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess p(c.program, c.args, ChildOptions(Stream::pipe, c.out, Stream::pipe));
        p.write_input(c.input);
        p.close_input();
        const ChildProcess::End end = p.wait_end(10'000);
        const std::string& err = p.err().text();
        EXPECT_EQ(end.exit_code(), c.status) << err;
        if (c.message.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find("cannot write") != std::string::npos, c.status == 1) << err;
    }
}

}  // namespace
