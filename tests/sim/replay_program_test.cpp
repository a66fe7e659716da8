// mx8ksim --replay as a child process on its TCP port: the recorded answers come back; at a
// frame the recording does not have next it stops, takes the model over from the last recorded
// position, or exits with status 3, and says which frame it wanted, with the recording's line.
#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>

#include "host/testing/temp_dir.h"
#include "protocol/replies.h"
#include "session/trace.h"
#include "tcp_client.h"

namespace sim::testing {
namespace {

// Each test writes a trace file, starts the simulator on it as a child process, and checks what a
// TCP client receives, the exit status and the error output. The fixture holds the trace path and
// the one recorded status reply, which serves both as trace content and as the expected answer. A
// test that connects first gets the port from the running program, and error output is read after
// wait_exit, once the program has finished writing it.
struct Simulator : SimProcess {
    explicit Simulator(std::vector<std::string> args) : SimProcess(MX8KSIM_PATH, std::move(args)) {}
};

class ReplayProgram : public ::testing::Test {
  protected:
    ReplayProgram() {
        protocol::StatusReply s;
        s.azimuth = "12345";
        s.elevation = "23456";
        recorded_ = protocol::encode(s);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test starts the program that reads it. RX (0) records silence: the
        // second query uses up its frame but gets no bytes.
        std::ofstream(trace_) << "MX8K-TRACE 1\n0 OPEN port 1 at 2400\n"
                              << "100 TX (5) 02 31 31 03 01\n"
                              << "270 RX (38) " << session::hex_bytes(recorded_) << "\n"
                              << "300 TX (5) 02 31 31 03 01\n"
                              << "1300 RX (0)\n";
    }
    host::testing::TempDir tmp_{"mx8ksim-replay"};
    // Must stay declared after tmp_, because members are initialised in declaration order.
    std::string trace_ = tmp_.path().string() + "/panel.trace";
    Bytes recorded_;
    const Bytes query_id_ = frame('0');
};

TEST_F(ReplayProgram, AnswersAsRecordedThenActsOnADivergenceAsTold) {
    struct Case {
        const char* policy;
        int status;  // after the divergence and a SIGTERM
        bool model_answers;
    };
    for (const Case c : {Case{"stop", 0, false}, Case{"model", 0, true}, Case{"exit", 3, false}}) {
        Simulator sim({"--tcp", "0", "--no-stdin", "--replay", trace_, "--replay-speed", "0.5",
                       std::string("--on-divergence=") + c.policy});
        // Port 0 lets the system pick a free port, so the real number has to come from the running
        // program.
        const int port = tcp_port_of(sim);
        ASSERT_GT(port, 0) << c.policy;
        TcpClient client(port);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(frame('1')));
        EXPECT_EQ(client.receive(38), recorded_) << c.policy;
        // The second query was never answered when the recording was made.
        ASSERT_TRUE(client.send(frame('1')));
        ASSERT_TRUE(client.send(query_id_));
        const Bytes after = client.receive(38);
        if (c.model_answers) {
            // The model answers the Query_Id, and a query shows where the recording left the dish.
            EXPECT_EQ(after.size(), 11u) << c.policy;
            ASSERT_TRUE(client.send(frame('1')));
            const protocol::StatusReply s = status_of(client.receive(38));
            EXPECT_EQ(s.azimuth, "12345");
            EXPECT_EQ(s.elevation, "23456");
        } else {
            EXPECT_TRUE(after.empty()) << c.policy;
        }
        // Under the exit policy the program ends by itself with status 3 at the Query_Id; under
        // the other two it runs on until this signal and then ends with 0.
        if (c.status != 3) sim.signal(SIGTERM);
        EXPECT_EQ(sim.wait_exit(), c.status) << c.policy;
        const std::string err = sim.error_output();
        EXPECT_NE(err.find("diverged at frame 3: the recording has no more frames, got "
                           "02 31 30 03 00 (Query_Id)"),
                  std::string::npos)
            << err;
        // The query that met only silence counts as answered too, hence 2 of 2, with the Query_Id
        // as frame 3.
        EXPECT_NE(err.find("replay answered 2 of 2 recorded frames, then diverged"),
                  std::string::npos)
            << err;
    }
}

TEST_F(ReplayProgram, DropsItsClientWhereTheRecordedNetworkPortClosedAndServesTheNext) {
    const Bytes nak{0x15, 0x31, 0x31, 0x03, 0x16};
    // Opening without append replaces the fixture's trace. The DISCONNECT stands between the two
    // recorded exchanges, so the second answer belongs to a new connection.
    std::ofstream(trace_) << "MX8K-TRACE 1\n0 OPEN port 1 at 2400\n"
                          << "100 TX (5) 02 31 31 03 01\n"
                          << "270 RX (38) " << session::hex_bytes(recorded_) << "\n"
                          << "400 DISCONNECT 127.0.0.1:4001: the server closed the connection\n"
                          << "900 CONNECT 127.0.0.1:4001 at 2400 bit/s\n"
                          << "1000 TX (5) 02 31 31 03 01\n"
                          << "1160 RX (5) 15 31 31 03 16\n";
    Simulator sim({"--tcp", "0", "--no-stdin", "--replay", trace_, "--on-divergence=exit"});
    const int port = tcp_port_of(sim);
    ASSERT_GT(port, 0);
    {
        TcpClient client(port);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(frame('1')));
        EXPECT_EQ(client.receive(38), recorded_);
        // An empty read alone could be a time-out; ended() shows that the connection was closed.
        EXPECT_TRUE(client.read_some().empty());
        EXPECT_TRUE(client.ended());
    }
    TcpClient again(port);
    ASSERT_TRUE(again.connected());
    ASSERT_TRUE(again.send(frame('1')));
    EXPECT_EQ(again.receive(5), nak);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    const std::string err = sim.error_output();
    // The newline right after "frames" rules out the longer ending ", then diverged".
    EXPECT_NE(err.find("replay answered 2 of 2 recorded frames\n"), std::string::npos) << err;
}

TEST_F(ReplayProgram, RefusesARecordingItCannotReadWithItsLine) {
    std::ofstream(trace_, std::ios::app) << "1400 TX (5) 02 31\n";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The last two cases name the broken recording as well, so a bad option has to be reported in
    // spite of it.
    for (const Case& c : std::vector<Case>{
             {{"--replay", trace_}, trace_ + ":7: the count says 5 bytes, the line has 2"},
             {{"--replay", "/dev/zero"}, "/dev/zero: not a regular file"},
             {{"--replay-speed", "2"}, "go with --replay"},
             {{"--replay", trace_, "--replay-speed", "fast"}, "is not a number from 0 to 100"},
             {{"--replay", trace_, "--on-divergence=panic"}, "give stop, model or exit"},
         }) {
        std::vector<std::string> args = c.args;
        args.push_back("--no-stdin");
        Simulator sim(args);
        EXPECT_EQ(sim.wait_exit(), 2) << c.message;
        EXPECT_NE(sim.error_output().find(c.message), std::string::npos) << c.message;
    }
}

}  // namespace
}  // namespace sim::testing
