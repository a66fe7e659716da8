// mx8krotd's way out as a service manager sees it, against mx8ksim as a process: SIGTERM ends
// it with status 0 within the signal's grace whatever the controller does (refuses, is silent,
// answers late), with the stop sent and the log saying what became of it; and a log that
// cannot be written is no failure of the service.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include "tests/rotd/station.h"

namespace rotd {
namespace {

using testing::LoopbackClient;
using testing::sleep_ms;
using testing::Station;

TEST(DaemonWayOut, ASignalEndsItWithStatusZeroWhateverTheControllerDoes) {
    for (const char* line : {"nak", "silent", "delay 2800"}) {
        SCOPED_TRACE(line);
        Station st;
        st.start_sim();
        st.start_daemon();
        ASSERT_GT(st.port, 0) << st.log();
        {
            LoopbackClient c(st.port);
            ASSERT_EQ(c.ask("P 100 55\n"), "RPRT 0\n");
        }
        sleep_ms(300);
        st.sim->command(line);
        sleep_ms(300);  // the daemon's next exchange is under way meanwhile
        const auto from = std::chrono::steady_clock::now();
        st.daemon->signal(SIGTERM);
        const auto end = st.daemon->wait_end(10000);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        EXPECT_EQ(end.exit_code(), 0);
        EXPECT_LT(took, 2.5) << "inside the 3 s grace, with room to spare";
        const std::string log = st.daemon->err().text();
        EXPECT_NE(log.find("stop not confirmed"), std::string::npos) << log;
        EXPECT_NE(log.find("ended by signal 15"), std::string::npos) << log;
        EXPECT_EQ(log.find("move done"), std::string::npos) << log;
    }
}

TEST(DaemonWayOut, ALogThatCannotBeWrittenIsNoFailure) {
    using host::testing::Stream;
    struct Case {
        const char* name;
        Stream in, err;
        bool broken_pipe;  // standard error a pipe whose reader has gone
    };
    // With standard input closed too, the first two numbers free are 0 and 2.
    for (const Case& c : {Case{"closed", Stream::null, Stream::closed, false},
                          Case{"all but output closed", Stream::closed, Stream::closed, false},
                          Case{"/dev/full", Stream::null, Stream::full, false},
                          Case{"a broken pipe", Stream::null, Stream::null, true}}) {
        SCOPED_TRACE(c.name);
        if (c.broken_pipe && ::access("/bin/bash", X_OK) != 0) continue;
        Station st;
        st.start_sim();
        host::testing::ChildOptions o(c.in, Stream::null, c.err);
        o.env = {"MX8K_COM1=" + st.path("com1"), "MX8K_COM2=" + st.path("com2-absent")};
        o.dir = st.path("");
        const std::vector<std::string> args{"--listen", "127.0.0.1:0", "--frame-port", "off"};
        std::vector<std::string> through_bash{"-c", "exec \"$0\" \"$@\" 2> >(exit 0)",
                                              MX8KROTD_PATH};
        through_bash.insert(through_bash.end(), args.begin(), args.end());
        // bash gives way to the daemon (exec): the process signalled is the daemon's.
        host::testing::ChildProcess d(c.broken_pipe ? "/bin/bash" : MX8KROTD_PATH,
                                      c.broken_pipe ? through_bash : args, o);
        sleep_ms(1500);  // polling by now
        if (!d.running()) {
            ADD_FAILURE() << "it ended by itself";
            continue;
        }
        d.signal(SIGTERM);
        EXPECT_EQ(d.wait_end(5000).exit_code(), 0);
        // Nothing of the log went to the controller in place of the closed standard error.
        st.sim->command("status");
        std::string frames;
        for (int i = 0; i < 12 && frames.empty(); ++i)
            if (const std::string l = st.sim->read_line(); l.starts_with("frames ")) frames = l;
        EXPECT_NE(frames.find(" 0 cut short or too long, 0 bytes discarded"), std::string::npos)
            << frames;
        EXPECT_EQ(frames.find("frames    0 answered"), std::string::npos) << "it polled";
    }
}

}  // namespace
}  // namespace rotd
