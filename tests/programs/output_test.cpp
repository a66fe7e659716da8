// Output that cannot be written is never lost without a word: the program says so on standard
// error and ends with the status it has for that (3 for dishcal, whose site file has it too; 1
// for the others).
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

TEST(LostOutput, IsToldOnStandardErrorWithAStatusOfItsOwn) {
    const std::string no_space = "cannot write to standard output: No space left on device\n";
    struct Case {
        std::vector<std::string> command;  // the program and its arguments
        bool entries;                      // the site entries on standard input
        Stream out;
        int status;
        std::string message;  // expected on standard error; empty: nothing at all
    };
    const Case cases[] = {
        {{DISHCAL_PATH}, true, Stream::full, 3, "dishcal: " + no_space},
        {{DISHCAL_PATH},
         true,
         Stream::closed,
         3,
         "dishcal: cannot write to standard output: Bad file descriptor\n"},
        {{DISHCAL_PATH}, true, Stream::null, 0, ""},
        {{DISHCAL_PATH, "--help"}, false, Stream::full, 3, "dishcal: " + no_space},
        {{CTLPANEL_PATH, "--help"}, false, Stream::full, 1, "ctlpanel: " + no_space},
        {{CMDTERM_PATH, "--version"}, false, Stream::full, 1, "cmdterm: " + no_space},
        {{MX8KSIM_PATH, "--help"}, false, Stream::full, 1, "mx8ksim: cannot write"},
        {{MX8KROTD_PATH, "--version"}, false, Stream::full, 1, "mx8krotd: " + no_space},
        // Nothing written, nothing lost.
        {{CMDTERM_PATH, "--bogus"}, false, Stream::closed, 2, "cmdterm: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.back());
        ChildProcess p(c.command[0], {c.command.begin() + 1, c.command.end()},
                       ChildOptions(Stream::pipe, c.out, Stream::pipe));
        if (c.entries) p.write_input(site_entries);
        p.close_input();
        const ChildProcess::End end = p.wait_end(10'000);
        const std::string& err = p.err().text();
        EXPECT_EQ(end.exit_code(), c.status) << err;
        if (c.message.empty())
            EXPECT_EQ(err, "");
        else
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find("cannot write") != std::string::npos, c.status != 0 && c.status != 2)
            << err;
    }
}

}  // namespace
