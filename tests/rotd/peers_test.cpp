// mx8krotd as a user runs it, against real peers: Hamlib's rotctl on its network rotator, a
// client that behaves as gpredict does, and mx8ksim as the controller at a high rate, with
// its faults typed on its standard input.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>

#include "tests/rotd/station.h"

namespace rotd {
namespace {

using testing::LoopbackClient;
using testing::RotctlRun;
using testing::sleep_ms;
using testing::Station;

// ok stays false unless both numbers were read, so az and el mean something only after it has been
// checked.
struct Reading {
    bool ok = false;
    double az = 0, el = 0;
};

// The two lines of a plain "p" answer.
Reading read_position(const std::string& text) {
    Reading r;
    std::istringstream in(text);
    // The answers are written with a decimal point, so the numbers are read that way whatever the
    // global locale is.
    in.imbue(std::locale::classic());
    // A bare "RPRT -5" already fails as a number; the search for RPRT also turns down two good
    // numbers that have a result code in the same text.
    r.ok = static_cast<bool>(in >> r.az >> r.el) && text.find("RPRT") == std::string::npos;
    return r;
}

// The azimuth and elevation lines of the simulator's status.
std::string sim_counts(sim::testing::SimProcess& sim) {
    // Only the lines of the two axes are kept, so that two calls can be compared as text to see
    // whether the dish moved. At most 12 lines are read, fewer when the "frames" line or one
    // starting with "<" comes first.
    sim.command("status");  // its first line: the address
    std::string lines;
    for (int i = 0; i < 12; ++i) {
        const std::string l = sim.read_line();
        if (l.starts_with("azimuth ") || l.starts_with("elevation ")) lines += l + "\n";
        if (l.starts_with("frames ") || l.starts_with("<")) break;
    }
    return lines;
}

double apart(double a, double b) {
    return testing::azimuth_apart(a, b);
}

// Asks until the answer holds `want` (or 20 s pass).
bool until_answer(LoopbackClient& c, const std::string& ask, const std::string& want,
                  int ms = 20000) {
    for (int waited = 0; waited < ms; waited += 200) {
        if (c.ask(ask).find(want) != std::string::npos) return true;
        sleep_ms(200);
    }
    return false;
}

TEST(WithRotctl, ReadsSetsAndStops) {
    // rotctl is a program from outside this build, so without it the test is skipped and does not
    // fail.
    if (testing::rotctl_path().empty()) GTEST_SKIP() << "rotctl (libhamlib-utils) is not installed";
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();

    // The dish starts on TELSTAR 11, the second sighting.
    const pointing::SiteModel site = testing::build_site(testing::sim_site());
    RotctlRun r = testing::rotctl(st.port, {"p"});
    ASSERT_EQ(r.status, 0) << r.out;
    Reading p = read_position(r.out);
    ASSERT_TRUE(p.ok) << r.out;
    // The position comes with two decimals, so rounding alone can put it 0.005 off; 0.006 leaves
    // just enough room for that.
    EXPECT_LT(apart(p.az, site.sighting_direction(1).azimuth), 0.006);
    EXPECT_NEAR(p.el, site.sighting_direction(1).elevation, 0.006);

    r = testing::rotctl(st.port, {"P", "200", "40"});
    ASSERT_EQ(r.status, 0) << r.out;
    bool there = false;
    // The set command is answered before the dish arrives, so the position is polled: up to 40
    // times with 250 ms between, some 10 s plus the time rotctl takes to run.
    for (int i = 0; i < 40 && !there; ++i) {
        p = read_position(testing::rotctl(st.port, {"p"}).out);
        there = p.ok && apart(p.az, 200) <= 0.1 && std::fabs(p.el - 40) <= 0.1;
        if (!there) sleep_ms(250);
    }
    EXPECT_TRUE(there) << p.az << " " << p.el;

    // A stop half way: the dish stays where it stopped.
    ASSERT_EQ(testing::rotctl(st.port, {"P", "75", "56"}).status, 0);  // 1.5 s away
    // Well inside the 1.5 s the move takes, so the stop meets a moving dish.
    sleep_ms(400);
    ASSERT_EQ(testing::rotctl(st.port, {"S"}).status, 0);
    // Time for the dish to come to rest. The next two readings must then be exactly equal, which
    // works on doubles because both come from the same short decimal text.
    sleep_ms(1500);
    const Reading stopped = read_position(testing::rotctl(st.port, {"p"}).out);
    sleep_ms(1500);
    const Reading later = read_position(testing::rotctl(st.port, {"p"}).out);
    ASSERT_TRUE(stopped.ok && later.ok);
    EXPECT_EQ(stopped.az, later.az);
    EXPECT_EQ(stopped.el, later.el);
    // Without this a dish that ignored the stop and went on to 75, 56 would pass, since it too
    // stands still by now. One axis more than a degree short is enough.
    EXPECT_TRUE(apart(stopped.az, 75) > 1.0 || std::fabs(stopped.el - 56) > 1.0)
        << "it stopped short, not at " << stopped.az << " " << stopped.el;

    // rotctl refuses what dump_state's limits exclude, and the daemon what its own do.
    EXPECT_NE(testing::rotctl(st.port, {"P", "500", "40"}).status, 0);
    const RotctlRun info = testing::rotctl(st.port, {"_"});
    EXPECT_NE(info.out.find("MX8100"), std::string::npos) << info.out;
    EXPECT_NE(st.log().find("move to azimuth 200.00, elevation 40.00"), std::string::npos);
}

// gpredict's rotator loop: "P %.2f %.2f", 100 ms, "p" read by a single recv, every 0.8 s.
TEST(AsGpredictTracks, AMovingTargetIsFollowed) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    LoopbackClient c(st.port);
    ASSERT_TRUE(c.connected());
    auto target = [](double t) { return std::pair{190.0 + 0.5 * t, 35.0 + 0.25 * t}; };
    auto set = [&c](double az, double el) {
        char line[64];
        std::snprintf(line, sizeof line, "P %.2f %.2f\n", az, el);
        c.send(line);
        return c.read_some();
    };
    ASSERT_EQ(set(target(0).first, target(0).second), "RPRT 0\n");
    // Catch up with the start of the pass first.
    for (int i = 0; i < 100; ++i) {
        c.send("p\n");
        const Reading p = read_position(c.read_lines(2));
        if (p.ok && apart(p.az, 190) < 0.2 && std::fabs(p.el - 35) < 0.2) break;
        sleep_ms(200);
    }
    const auto start = std::chrono::steady_clock::now();
    double worst = 0;
    int answered = 0;
    for (int cycle = 0; cycle < 25; ++cycle) {
        const double t =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto [az, el] = target(t);
        EXPECT_EQ(set(az, el), "RPRT 0\n");
        sleep_ms(100);
        c.send("p\n");
        const std::string answer = c.read_some();  // both lines in the one read
        const Reading p = read_position(answer);
        ASSERT_TRUE(p.ok) << "cycle " << cycle << ": \"" << answer << "\"";
        ++answered;
        if (cycle >= 3) worst = std::max({worst, apart(p.az, az), std::fabs(p.el - el)});
        sleep_ms(700);
    }
    EXPECT_EQ(answered, 25);
    EXPECT_LT(worst, 1.0) << "the dish lags the target by " << worst << " degrees";
    std::printf("tracking: worst lag %.3f degrees\n", worst);
}

TEST(ControllerFaults, ReachTheClientsAsResultCodes) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    LoopbackClient c(st.port);
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {{"silent", "RPRT -5\n"}, {"nak", "RPRT -9\n"}, {"offline", "RPRT -6\n"}};
    for (const auto& f : cases) {
        SCOPED_TRACE(f.command);
        st.sim->command(f.command);
        EXPECT_TRUE(until_answer(c, "p\n", f.answer, 10000));
        EXPECT_EQ(c.ask("P 180 40\n"), f.answer) << "no move without a position";
        st.sim->command("normal");
        EXPECT_TRUE(until_answer(c, "p\n", ".", 10000));
    }
    const std::string log = st.log();
    EXPECT_NE(log.find("controller: no answer"), std::string::npos) << log;
    EXPECT_NE(log.find("controller: refused (NAK)"), std::string::npos) << log;
    EXPECT_NE(log.find("controller: off line"), std::string::npos) << log;
    EXPECT_NE(log.find("the controller answers again"), std::string::npos) << log;
}

TEST(ControllerFaults, TheSimulatorKilledAndStartedAgain) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    LoopbackClient c(st.port);
    // SIGTERM: the simulator takes its link away, so that nothing else's pseudo-terminal is
    // found behind it meanwhile.
    st.sim->signal(SIGTERM);
    st.sim->wait_exit();
    st.sim.reset();
    EXPECT_TRUE(until_answer(c, "p\n", "RPRT -", 10000));
    st.start_sim();  // the same link, a new pseudo-terminal behind it
    EXPECT_TRUE(until_answer(c, "p\n", ".", 10000)) << st.log();
    EXPECT_NE(st.log().find("the controller answers again"), std::string::npos);
}

TEST(ControllerFaults, ADriveFaultDuringAMoveEndsItAndIsReported) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    LoopbackClient c(st.port);
    ASSERT_EQ(c.ask("P 100 55\n"), "RPRT 0\n");
    sleep_ms(300);
    st.sim->command("az-fault 41");
    EXPECT_TRUE(until_answer(c, "s\n", "FAULT_AZ", 10000));
    EXPECT_NE(st.log().find("move ended: the azimuth drive reports Jammed"), std::string::npos)
        << st.log();
    // While it lasts the tracker is told: the moves that need the axis are refused.
    EXPECT_EQ(c.ask("P 120 40\n"), "RPRT -6\n");
    EXPECT_EQ(c.ask("M 8 50\n"), "RPRT -6\n");
    EXPECT_EQ(c.ask("R 1\n"), "RPRT 0\n");
    sleep_ms(1500);
    EXPECT_EQ(c.ask("s\n").find("FAULT_AZ"), std::string::npos) << "reset clears it";
}

// A tracker that dies in the middle of a hand move: the move ends with its connection.
TEST(Daemon, AHandMoveEndsWhenItsClientGoes) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    const std::string before = sim_counts(*st.sim);
    {
        LoopbackClient c(st.port);
        // Slowly, so that the dish is still far from its limit when the client goes.
        ASSERT_EQ(c.ask("M 16 20\n"), "RPRT 0\n");
        sleep_ms(1000);
    }  // gone without a word
    for (int i = 0; i < 50 && st.log().find("hand move ended") == std::string::npos; ++i)
        sleep_ms(100);
    EXPECT_NE(st.log().find("hand move ended: its client has gone"), std::string::npos) << st.log();
    sleep_ms(1000);
    const std::string counts = sim_counts(*st.sim);
    EXPECT_NE(counts, before) << "it had moved";
    sleep_ms(1000);
    EXPECT_EQ(sim_counts(*st.sim), counts) << "and moves no more";
}

TEST(Daemon, SigtermStopsTheDishAndLetsThePortGo) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    {
        LoopbackClient c(st.port);
        ASSERT_EQ(c.ask("P 100 55\n"), "RPRT 0\n");
    }
    sleep_ms(500);
    st.daemon->signal(SIGTERM);
    const auto end = st.daemon->wait_end(10000);
    EXPECT_EQ(end.exit_code(), 0);
    const std::string log = st.daemon->err().text();
    EXPECT_NE(log.find("stopped the dish on the way out"), std::string::npos) << log;
    EXPECT_NE(log.find("ended by signal 15"), std::string::npos) << log;
    // Stopped: two looks at the simulator a second apart find the same counts.
    const std::string counts = sim_counts(*st.sim);
    sleep_ms(1000);
    EXPECT_EQ(sim_counts(*st.sim), counts);
    EXPECT_NE(counts.find("status 32"), std::string::npos) << counts;
    // The port is free again: another daemon opens it.
    st.start_daemon();
    EXPECT_NE(st.log().find("port 1 open"), std::string::npos) << st.log();
}

TEST(Daemon, ReadOnlyServesThePositionAndMovesNothing) {
    Station st;
    st.start_sim();
    st.start_daemon({"--read-only"});
    ASSERT_GT(st.port, 0) << st.log();
    LoopbackClient c(st.port);
    c.send("p\n");
    EXPECT_TRUE(read_position(c.read_lines(2)).ok);
    for (const char* cmd : {"P 180 40\n", "S\n", "K\n", "M 8 50\n", "R 1\n"})
        EXPECT_EQ(c.ask(cmd), "RPRT -9\n") << cmd;
}

TEST(Daemon, ThirtyTwoClientsAtOnce) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.port, 0) << st.log();
    std::vector<std::unique_ptr<LoopbackClient>> clients;
    for (int i = 0; i < 32; ++i) clients.push_back(std::make_unique<LoopbackClient>(st.port));
    for (auto& c : clients) ASSERT_TRUE(c->connected() && c->send("+\\get_pos\n"));
    for (auto& c : clients) {
        const std::string a = c->read_until("RPRT 0\n");
        EXPECT_TRUE(a.starts_with("get_pos:\nAzimuth: ")) << a;
    }
    EXPECT_NE(st.log().find("32 clients"), std::string::npos);
}

TEST(Daemon, FilesThatAreWrongAreNamedWithTheirLine) {
    Station st;
    // The misspelt key goes on the line after the last of the good file.
    std::FILE* f = std::fopen(st.path("mx8k.site").c_str(), "a+");
    ASSERT_NE(f, nullptr);
    int line = 1;
    for (int c; (c = std::fgetc(f)) != EOF;) line += c == '\n';
    std::fseek(f, 0, SEEK_END);
    std::fputs("azimut_max = 200\n", f);
    std::fclose(f);
    ASSERT_GT(line, 1) << "the good file is there";
    host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::pipe,
                                  host::testing::Stream::pipe);
    o.env = {"MX8K_COM1=" + st.path("com1"), "MX8K_COM2=" + st.path("com2")};
    o.dir = st.path("");
    const std::string said =
        "mx8krotd: mx8k.site:" + std::to_string(line) + ": unknown key \"azimut_max\"\n";
    host::testing::ChildProcess d(
        MX8KROTD_PATH, {"--listen", "127.0.0.1:0", "--frame-port", "off", "--log-time", "off"}, o);
    EXPECT_EQ(d.wait_end(5000).exit_code(), 2);
    EXPECT_EQ(d.err().text(), said);
    // By default the line has the time before it ("2027-01-01T20:07:12.345Z ").
    host::testing::ChildProcess stamped(MX8KROTD_PATH,
                                        {"--listen", "127.0.0.1:0", "--frame-port", "off"}, o);
    EXPECT_EQ(stamped.wait_end(5000).exit_code(), 2);
    const std::string text = stamped.err().text();
    EXPECT_TRUE(text.ends_with(said)) << text;
    EXPECT_EQ(text.size(), said.size() + 25) << text;
    EXPECT_EQ(text.substr(23, 2), "Z ") << text;
}

}  // namespace
}  // namespace rotd
