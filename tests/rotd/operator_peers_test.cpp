// mx8krotd's operator options as a user meets them: --park-idle needs a park position, and
// --print-gpredict-config reads the station's files as the daemon does.
#include <gtest/gtest.h>

#include "tests/rotd/station.h"

namespace rotd {
namespace {

using testing::Station;

struct ProgramRun {
    // Stays -1 only in a ProgramRun that no run has filled; run_in sets all the fields.
    int status = -1;
    std::string out, err;
};

ProgramRun run_in(Station& st, std::vector<std::string> args) {
    host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::pipe,
                                  host::testing::Stream::pipe);
    // Neither test starts the simulator, so each run has to end by itself, on its options and
    // files alone.
    o.env = {"MX8K_COM1=" + st.path("com1"), "MX8K_COM2=" + st.path("com2-absent")};
    // The program runs in the station's directory, so relative names, the default mx8k.site as
    // well as other.site, are looked up there.
    o.dir = st.path("");
    host::testing::ChildProcess p(MX8KROTD_PATH, args, o);
    // The wait comes before the texts are read, so that they hold what the program wrote up to its
    // end.
    const auto end = p.wait_end(5000);
    return {end.exit_code(), p.out().text(), p.err().text()};
}

TEST(OperatorOptions, ParkOnIdleNeedsAParkPosition) {
    Station st;  // its site file has no park position
    const ProgramRun r = run_in(st, {"--listen", "127.0.0.1:0", "--frame-port", "off", "--log-time",
                                     "off", "--park-idle", "5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--park-idle needs a park position in the site file \"mx8k.site\""),
              std::string::npos)
        << r.err;
}

TEST(OperatorOptions, PrintGpredictConfigReadsTheStationsFiles) {
    Station st;
    const ProgramRun good = run_in(st, {"--print-gpredict-config", "--listen", "127.0.0.1:4600"});
    EXPECT_EQ(good.status, 0) << good.err;
    // One search across the line breaks fixes the order of the lines and shows that --listen
    // supplies Host and Port.
    EXPECT_NE(good.out.find("[Rotator]\nHost=127.0.0.1\nPort=4600\nMinAz="), std::string::npos)
        << good.out;
    EXPECT_EQ(good.err, "");
    const ProgramRun missing = run_in(st, {"--print-gpredict-config", "--site", "other.site"});
    EXPECT_EQ(missing.status, 2);
    // Output redirected into a file gets no partial configuration from a failed run.
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("cannot read the site file \"other.site\""), std::string::npos)
        << missing.err;
}

}  // namespace
}  // namespace rotd
