/*
 * Checks the calculator's command line and its behaviour on piped input. Argument tests call
 * run_program in this process with string streams and a stub for the screen, so they can tell
 * whether the screen front was started. The pipe tests start the built program instead, feed it
 * entries, close its input and compare exit status, output and messages. Results go to standard
 * output and refusals to standard error, which is why the two are captured and compared apart.
 */
#include "dishcal/program.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/core/version.h"
#include "host/testing/child_process.h"

namespace dishcal {
namespace {

struct ProgramRun {
    int status;
    std::string out, err;
};

// The stub screen counts its call and returns 7, and 100 is added to the status if it was called.
// So 107 means the screen ran and its status came through, while a plain 0 or 2 means it was not
// started.
ProgramRun run_in_process(std::vector<std::string_view> args, bool terminal = false) {
    std::istringstream in("");
    std::ostringstream out, err;
    int screens = 0;
    const ProgramIo io{terminal, in, out, err, [&](Calibration&) { return ++screens, 7; }};
    const int status = run_program(args, io);
    return {screens ? 100 + status : status, out.str(), err.str()};
}

TEST(Arguments, HelpVersionAndNothingElse) {
    const ProgramRun help = run_in_process({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with(
        "Usage: dishcal [--site FILE [--sat1-name NAME] [--sat2-name NAME]]\n"))
        << help.out;
    const ProgramRun version = run_in_process({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "dishcal (mx8k) " + std::string(host::version) + "\n");
    const struct {
        std::vector<std::string_view> args;
        std::string err;
    } refused[] = {
        {{"-x"}, "unknown argument \"-x\" (--help lists them)"},
        {{"38.30"}, "unknown argument \"38.30\" (--help lists them)"},
        {{"--help", "x"}, "unknown argument \"x\" (--help lists them)"},
        {{"--site"}, "--site needs a value"},
        {{"--site", ""}, "--site needs a value"},
    };
    for (const auto& c : refused) {
        // Run as if on a terminal: an argument let through by mistake would start the stub screen
        // and show up as a status above 100.
        const ProgramRun r = run_in_process(c.args, true);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "dishcal: " + c.err + "\nTry \"dishcal --help\".\n");
    }
    // A terminal on standard input: the screen front end, and its status.
    EXPECT_EQ(run_in_process({}, true).status, 107);
}

// Runs the built program with input on its standard input, a pipe.
ProgramRun run_binary(const std::string& input) {
    host::testing::ChildProcess child(DISHCAL_BINARY, {});
    // The input is small: it fits in the pipe, so write it all before reading.
    EXPECT_TRUE(child.write_input(input));
    // The program sees the end of its input only once this end is closed; without it a run with
    // too few entries would go on waiting.
    child.close_input();
    const auto end = child.wait_end(10'000);
    return {end.exit_code(), child.out().text(), child.err().text()};
}

TEST(ThroughAPipe, PrintsTheValuesTheResultsAndTheClosingText) {
    const ProgramRun r =
        run_binary("38.30\n-95.15\n-101.0\n65001\n23000\n31000\n-125.0\n41000\n27000\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "Antenna Latitude:              38.30\n"
              "Antenna Longitude:            -95.15\n"
              "\n"
              "Satellite 1 Longitude:       -101.00\n"
              "Satellite 1 Azimuth Count:     23000\n"
              "Satellite 1 Elevation Count:   31000\n"
              "\n"
              "Satellite 2 Longitude:       -125.00\n"
              "Satellite 2 Azimuth Count:     41000\n"
              "Satellite 2 Elevation Count:   27000\n"
              "\n"
              "Display Az Gain:                5394\n"
              "Display Az Offset:             18043\n"
              "Display El Gain:                4326\n"
              "Display El Offset:             54009\n"
              "Azim Constant:                 30908\n"
              "Elev Constant:                 24785\n"
              "\n"
              "Enter the azimuth and elevation Display Gains, Display Offsets, and \n"
              "Constants into the MX8100C via CONFIG mode.  Note that the Azim Constant \n"
              "is optional - please see the manual.  If any of these quantities are \n"
              "negative an error has occurred. \n");
    EXPECT_EQ(r.err, "dishcal: line 4 refused for Satellite 1 Azimuth Count\n");
}

TEST(ThroughAPipe, InputEndingEarlyIsStatusTwo) {
    const ProgramRun r = run_binary("38.30\n-95.15\n-101.0\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "dishcal: input ended before Satellite 1 Azimuth Count\n");
    // The entries accepted before the input ended are still printed.
    EXPECT_TRUE(r.out.ends_with("Satellite 1 Longitude:       -101.00\n")) << r.out;
}

TEST(ThroughAPipe, ErrorOneIsStatusOne) {
    const ProgramRun r = run_binary("38.30\n-95.15\n-101.0\n23000\n31000\n-101.0\n41000\n27000\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("\n Error 1\n*** Choose satellites with more seperation !!!!\n"))
        << r.out;
}

}  // namespace
}  // namespace dishcal
