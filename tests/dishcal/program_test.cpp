#include "dishcal/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include "host/version.h"

extern char** environ;

namespace dishcal {
namespace {

struct ProgramRun {
    int status;
    std::string out, err;
};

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
    EXPECT_TRUE(help.out.starts_with("Usage: dishcal [--site FILE]\n")) << help.out;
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
        const ProgramRun r = run_in_process(c.args, true);
        EXPECT_EQ(r.status, 2) << c.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "dishcal: " + c.err + "\nTry \"dishcal --help\".\n");
    }
    // A terminal on standard input: the screen front end, and its status.
    EXPECT_EQ(run_in_process({}, true).status, 107);
}

#ifdef DISHCAL_BINARY

std::string read_all(int fd) {
    std::string s;
    std::array<char, 4096> buf;
    for (;;) {
        const ssize_t n = read(fd, buf.data(), buf.size());
        if (n > 0)
            s.append(buf.data(), static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return s;
}

// Runs the built program with input on its standard input, a pipe.
ProgramRun run_binary(const std::string& input) {
    int in[2], out[2], err[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    char* const argv[] = {const_cast<char*>(DISHCAL_BINARY), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, DISHCAL_BINARY, &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ProgramRun r{-1, "", ""};
    if (rc == 0) {
        // The input is small: it fits in the pipe, so write it all before reading.
        EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    } else {
        ADD_FAILURE() << "cannot start " << DISHCAL_BINARY;
    }
    close(in[1]);
    r.out = read_all(out[0]);
    r.err = read_all(err[0]);
    close(out[0]);
    close(err[0]);
    int ws = 0;
    if (rc == 0 && waitpid(pid, &ws, 0) == pid && WIFEXITED(ws)) r.status = WEXITSTATUS(ws);
    return r;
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
    EXPECT_TRUE(r.out.ends_with("Satellite 1 Longitude:       -101.00\n")) << r.out;
}

TEST(ThroughAPipe, ErrorOneIsStatusOne) {
    const ProgramRun r = run_binary("38.30\n-95.15\n-101.0\n23000\n31000\n-101.0\n41000\n27000\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("\n Error 1\n*** Choose satellites with more seperation !!!!\n"))
        << r.out;
}

#else

TEST(ThroughAPipe, NeedsTheProgram) {
    GTEST_SKIP() << "dishcal is not built here (no terminal platform)";
}

#endif

}  // namespace
}  // namespace dishcal
