// mx8krotd's closed loop on the real programs: the daemon moves the dish of mx8ksim (on its
// TCP line, at a high rate) through a proxy that keeps every frame and reply and can change
// one reply. What is judged is what the dish did, read from the controller's own replies and
// from the simulator's console: no jog drives an axis away from its target, no count leaves
// the site's limits nor 40 to 65000, and a move ends where it was sent or with a fault.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stop_token>
#include <thread>

#include "tests/rotd/reply_proxy.h"
#include "tests/rotd/station.h"

namespace rotd {
namespace {

using host::testing::LoopbackClient;
using testing::ReplyProxy;
using testing::ReplyRule;
using testing::sleep_ms;
using testing::Station;
using testing::Traffic;

constexpr double lowest_count = 40, highest_count = 65000;

struct Counts {
    double az = 0, el = 0;
};

// The simulator's wiring: west and up raise the count.
int jog_sign(char letter) {
    return letter == 'W' || letter == 'U' ? 1 : letter == 'E' || letter == 'D' ? -1 : 0;
}
bool azimuth_jog(char letter) {
    return letter == 'E' || letter == 'W';
}

Counts counts_of(const protocol::StatusReply& s) {
    return {static_cast<double>(s.azimuth_count().value_or(0)),
            static_cast<double>(s.elevation_count().value_or(0))};
}

// A move in degrees (P 190 35 unless a test says otherwise) and the counts that point the dish
// there, the azimuth's nearest the dish's start on TELSTAR 11.
struct Move {
    pointing::SiteModel site = testing::build_site(testing::sim_site());
    double az_deg = 190, el_deg = 35;
    Counts target{site.azimuth_count_for(az_deg, 43500).value_or(-1),
                  site.elevation_count_for(el_deg).value_or(-1)};
    double tolerance(bool azimuth) const {
        return azimuth ? site.azimuth_tolerance_counts() : site.elevation_tolerance_counts();
    }
};

// The azimuth and elevation counts the simulator's console shows.
std::optional<Counts> sim_counts(sim::testing::SimProcess& sim) {
    sim.command("status");  // its first line: the address
    std::optional<double> az, el;
    for (int i = 0; i < 12 && !(az && el); ++i) {
        const std::string l = sim.read_line();
        if (l.starts_with("azimuth ")) az = std::atof(l.c_str() + 8);
        if (l.starts_with("elevation ")) el = std::atof(l.c_str() + 10);
    }
    if (!az || !el) return std::nullopt;
    return Counts{*az, *el};
}

// Every jog that drove its axis away from the target by more than the tolerance: the count
// is the one the controller's reply to the jog showed (the dish when the jog came), or the
// last one before it when that reply could not be read.
std::vector<std::string> wrong_way_jogs(const std::vector<Traffic>& seen, const Move& m) {
    std::vector<std::string> out;
    std::optional<Counts> last;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].status) last = counts_of(*seen[i].status);
        const char letter = seen[i].jog_letter();
        if (jog_sign(letter) == 0) continue;
        std::optional<Counts> at = last;
        for (std::size_t j = i + 1; j < seen.size() && seen[j].from == Traffic::From::controller;
             ++j)
            if (seen[j].status && seen[j].status->code == protocol::cmd_jog) {
                at = counts_of(*seen[j].status);
                break;
            }
        if (!at) continue;
        const bool az = azimuth_jog(letter);
        const double count = az ? at->az : at->el, target = az ? m.target.az : m.target.el;
        if (jog_sign(letter) * (target - count) < -m.tolerance(az))
            out.push_back(seen[i].bytes.substr(2, 7) + " at " + (az ? "azimuth" : "elevation") +
                          " count " + std::to_string(std::lround(count)) + ", target " +
                          std::to_string(std::lround(target)));
    }
    return out;
}

// Every count the dish had outside 40 to 65000 or the site's limits.
std::vector<std::string> beyond_limits(const std::vector<Counts>& counts, const Move& m) {
    std::vector<std::string> out;
    const double slack = m.site.tolerance_deg();
    for (const Counts& c : counts) {
        const pointing::Direction d = m.site.direction_at(c.az, c.el);
        const auto& el = m.site.elevation_range();
        if (c.az < lowest_count || c.az > highest_count || c.el < lowest_count ||
            c.el > highest_count || !m.site.azimuth_range().contains(d.azimuth) ||
            d.elevation < el.min - slack || d.elevation > el.max + slack)
            out.push_back("counts " + std::to_string(std::lround(c.az)) + ", " +
                          std::to_string(std::lround(c.el)));
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size() && i < 8; ++i) s += "\n  " + lines[i];
    if (lines.size() > 8) s += "\n  ... " + std::to_string(lines.size() - 8) + " more";
    return s;
}

// A station whose daemon reaches the simulator through the proxy.
struct Rig {
    Station st;
    std::unique_ptr<ReplyProxy> proxy;
    Move move;

    void start(std::vector<std::string> sim_extra = {}) {
        const int sim_port = st.start_sim_tcp(9600, std::move(sim_extra));
        ASSERT_GT(sim_port, 0);
        proxy = std::make_unique<ReplyProxy>(sim_port);
        ASSERT_TRUE(proxy->listening());
        st.line = proxy->url();
        st.start_daemon();
        ASSERT_GT(st.port, 0) << st.log();
    }
    // Sends P; then waits until the daemon says the move has ended, or `seconds` pass.
    bool move_to_target(LoopbackClient& c, double seconds) {
        char line[40];
        std::snprintf(line, sizeof line, "P %.0f %.0f\n", move.az_deg, move.el_deg);
        EXPECT_EQ(c.ask(line), "RPRT 0\n");
        return wait_end(seconds);
    }
    bool wait_end(double seconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            const std::string log = st.log();
            const auto from = log.rfind("move to azimuth");
            if (from != std::string::npos && (log.find("move done", from) != std::string::npos ||
                                              log.find("move ended", from) != std::string::npos))
                return true;
            sleep_ms(150);
        }
        return false;
    }
    // Waits until a jog with one of the letters has gone to the controller.
    bool wait_for_jog(std::string_view letters, int ms, std::size_t from = 0) {
        for (int waited = 0; waited < ms; waited += 20) {
            const std::vector<Traffic> seen = proxy->traffic();
            for (std::size_t i = from; i < seen.size(); ++i)
                if (seen[i].is_jog() &&
                    letters.find(seen[i].jog_letter()) != std::string_view::npos)
                    return true;
            sleep_ms(20);
        }
        return false;
    }
    // The counts of every good status reply, and two looks at the simulator half a second
    // apart after the end (the dish must stand still by then).
    std::vector<Counts> dish_counts(std::optional<Counts>& settled) {
        std::vector<Counts> all;
        for (const Traffic& t : proxy->traffic())
            if (t.status) all.push_back(counts_of(*t.status));
        const auto first = sim_counts(*st.sim);
        sleep_ms(500);
        settled = sim_counts(*st.sim);
        EXPECT_TRUE(first && settled);
        if (first && settled) {
            EXPECT_EQ(first->az, settled->az) << "the azimuth still moves after the end";
            EXPECT_EQ(first->el, settled->el) << "the elevation still moves after the end";
            all.push_back(*first);
            all.push_back(*settled);
        }
        return all;
    }
    // The dish stands within the tolerance of the target, and the daemon says so.
    void expect_on_target(const std::optional<Counts>& settled, LoopbackClient& c) {
        ASSERT_TRUE(settled);
        EXPECT_NEAR(settled->az, move.target.az, move.tolerance(true));
        EXPECT_NEAR(settled->el, move.target.el, move.tolerance(false));
        c.send("p\n");
        std::istringstream in(c.read_lines(2));
        in.imbue(std::locale::classic());
        double az = -1, el = -1;
        in >> az >> el;
        EXPECT_LE(testing::azimuth_apart(az, move.az_deg), move.site.tolerance_deg() + 0.005);
        EXPECT_NEAR(el, move.el_deg, move.site.tolerance_deg() + 0.005);
    }
};

// A controller that answers late, as one behind a slow network does: each reply 1.5 to 2.5 s
// after its command, inside the daemon's 3 s wait. Elevation has to go up.
class LateController : public ::testing::TestWithParam<int> {};

TEST_P(LateController, NeverDrivesAwayNorPastALimit) {
    const int delay_ms = GetParam();
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start());
    ASSERT_GT(rig.move.target.el, 9045) << "the target is above the dish";
    rig.st.sim->command("delay " + std::to_string(delay_ms));
    LoopbackClient c(rig.st.port);
    const bool ended = rig.move_to_target(c, 10 + 12 * delay_ms / 1000.0);
    const std::string log = rig.st.log();
    const std::vector<Traffic> seen = rig.proxy->traffic();
    std::optional<Counts> settled;
    const std::vector<Counts> counts = rig.dish_counts(settled);

    EXPECT_TRUE(ended) << "the move neither ended nor failed in time\n" << log;
    const auto wrong = wrong_way_jogs(seen, rig.move);
    EXPECT_TRUE(wrong.empty()) << "jogs away from the target:" << joined(wrong) << "\n" << log;
    const auto beyond = beyond_limits(counts, rig.move);
    EXPECT_TRUE(beyond.empty()) << "the dish went beyond its limits:" << joined(beyond);
    // The simulator's drives never stall here: a stall reported is a false one.
    EXPECT_EQ(log.find("makes no progress"), std::string::npos) << log;
    if (log.find("move done") != std::string::npos)
        rig.expect_on_target(settled, c);
    else
        EXPECT_NE(log.find("move ended: "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Delays, LateController, ::testing::Values(1500, 2000, 2500),
                         [](const auto& info) { return "ms" + std::to_string(info.param); });

// One status reply during the first azimuth jog reads the count 300 counts the other way
// from where the jog began: the second reply after the jog (the dish still moving), or the
// first that shows the azimuth stopped (where the jog is judged); re-encoded with a right
// checksum, or the bytes changed under the old one.
struct BadReply {
    const char* name;
    bool at_jogs_end;
    bool keep_old_checksum;
};
void PrintTo(const BadReply& b, std::ostream* os) {
    *os << b.name;
}

class OneBadReply : public ::testing::TestWithParam<BadReply> {};

TEST_P(OneBadReply, TeachesNoWrongDirection) {
    const BadReply& p = GetParam();
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start());
    ReplyRule rule;
    rule.after = [](std::string_view f) {
        return f.size() == 11 && f[2] == protocol::cmd_jog && azimuth_jog(f[3]);
    };
    if (p.at_jogs_end) {
        rule.when = [](const protocol::StatusReply& r) { return r.az_status == ' '; };
        rule.nth = 1;
    } else {
        rule.nth = 2;
    }
    rule.change = [](protocol::StatusReply& r, const testing::Armed& armed) {
        const long from = static_cast<long>(armed.first_reply->azimuth_count().value_or(0));
        char digits[24];
        std::snprintf(digits, sizeof digits, "%05ld", from - 300 * jog_sign(armed.frame[3]));
        r.azimuth = digits;
    };
    rule.keep_old_checksum = p.keep_old_checksum;
    rig.proxy->alter_once(rule);

    LoopbackClient c(rig.st.port);
    const bool ended = rig.move_to_target(c, 20);
    const std::string log = rig.st.log();
    const std::vector<Traffic> seen = rig.proxy->traffic();
    std::optional<Counts> settled;
    const std::vector<Counts> counts = rig.dish_counts(settled);

    const auto altered = rig.proxy->altered_reply();
    ASSERT_TRUE(altered) << "the rule never fired\n" << log;
    ASSERT_EQ(altered->bytes.size(), protocol::status_reply_length);
    ASSERT_EQ(!protocol::reply_well_formed(altered->bytes[2], protocol::as_bytes(altered->bytes)),
              p.keep_old_checksum)
        << "the changed reply's checksum is " << (p.keep_old_checksum ? "right" : "wrong");
    EXPECT_TRUE(ended) << log;
    const auto wrong = wrong_way_jogs(seen, rig.move);
    EXPECT_TRUE(wrong.empty()) << "jogs away from the target:" << joined(wrong) << "\n" << log;
    const auto beyond = beyond_limits(counts, rig.move);
    EXPECT_TRUE(beyond.empty()) << "the dish went beyond its limits:" << joined(beyond);
    // On the simulator west raises the count, as the daemon assumes: nothing to unlearn.
    EXPECT_EQ(log.find("lowers the count on this controller"), std::string::npos) << log;
    EXPECT_NE(log.find("move done"), std::string::npos) << log;
    rig.expect_on_target(settled, c);
}

INSTANTIATE_TEST_SUITE_P(Replies, OneBadReply,
                         ::testing::Values(BadReply{"MidJogRightChecksum", false, false},
                                           BadReply{"MidJogOldChecksum", false, true},
                                           BadReply{"JogsEndRightChecksum", true, false},
                                           BadReply{"JogsEndOldChecksum", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A burst of noise on the line during each of three moves, sent after the move's first jog
// or after its first elevation jog: no bytes of it are taken for a status. Where the burst
// ends against a reply is a matter of timing, so each move gives a misreading daemon another
// chance to show it.
struct NoiseCase {
    const char* name;
    const char* after_jogs;  // the jog letters, one of which goes before the noise
};
void PrintTo(const NoiseCase& n, std::ostream* os) {
    *os << n.name;
}

class NoisyLine : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoisyLine, NoAlarmIsMadeUpAndNoJogGoesAway) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start());
    LoopbackClient c(rig.st.port);
    const struct { double az, el; } targets[] = {{190, 35}, {215, 45}, {170, 30}};
    std::vector<std::string> wrong;
    for (const auto& t : targets) {
        rig.move.az_deg = t.az;
        rig.move.el_deg = t.el;
        rig.move.target = {rig.move.site.azimuth_count_for(t.az, 43500).value_or(-1),
                           rig.move.site.elevation_count_for(t.el).value_or(-1)};
        const std::size_t from = rig.proxy->traffic().size();
        char line[40];
        std::snprintf(line, sizeof line, "P %.0f %.0f\n", t.az, t.el);
        ASSERT_EQ(c.ask(line), "RPRT 0\n") << rig.st.log();
        ASSERT_TRUE(rig.wait_for_jog(GetParam().after_jogs, 5000, from)) << rig.st.log();
        rig.st.sim->command("noise 3000");
        const auto typed = std::chrono::steady_clock::now();
        const bool ended = rig.wait_end(15);
        // The burst lasts 3.1 s at 9600 bit/s; the polls that read across its end count too.
        std::this_thread::sleep_until(typed + std::chrono::milliseconds(5000));
        std::vector<Traffic> seen = rig.proxy->traffic();
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(from));
        for (std::string& w : wrong_way_jogs(seen, rig.move)) wrong.push_back(std::move(w));
        if (!ended) {
            ADD_FAILURE() << "the move to " << t.az << " " << t.el << " did not end";
            break;
        }
    }
    const std::string log = rig.st.log();
    std::optional<Counts> settled;
    const std::vector<Counts> counts = rig.dish_counts(settled);

    // No fault or alarm was set on the simulator: any reported came from misread bytes.
    EXPECT_EQ(log.find("system alarm"), std::string::npos) << log;
    EXPECT_EQ(log.find("drive fault"), std::string::npos) << log;
    EXPECT_TRUE(wrong.empty()) << "jogs away from the target:" << joined(wrong) << "\n" << log;
    const auto beyond = beyond_limits(counts, rig.move);
    EXPECT_TRUE(beyond.empty()) << "the dish went beyond its limits:" << joined(beyond);
}

INSTANTIATE_TEST_SUITE_P(Bursts, NoisyLine,
                         ::testing::Values(NoiseCase{"AfterTheFirstJog", "EWUD"},
                                           NoiseCase{"AfterTheFirstElevationJog", "UD"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame client that polls Query every 0.5 s, as the panel does beside the daemon; it stops
// by itself after 60 polls.
class FramePoller {
  public:
    explicit FramePoller(int port)
        : thread_([port](const std::stop_token& stop) {
              LoopbackClient c(port);
              const auto q = protocol::build_frame(49, protocol::cmd_query, "");
              const std::string query(q.begin(), q.end());
              for (int i = 0; i < 60 && c.connected() && !stop.stop_requested(); ++i) {
                  c.send(query);
                  std::string got;
                  while (got.size() < protocol::status_reply_length) {
                      const std::string more = c.read_some();
                      if (more.empty()) break;
                      got += more;
                  }
                  for (int t = 0; t < 10 && !stop.stop_requested(); ++t) sleep_ms(50);
              }
          }) {}

  private:
    std::jthread thread_;
};

// A fresh daemon, a reset and at once a move: the first elevation jog goes up, where the
// target is, alone on the line or beside a frame client.
class ResetThenMove : public ::testing::TestWithParam<bool> {};

TEST_P(ResetThenMove, FirstElevationJogGoesUp) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start());
    std::optional<FramePoller> poller;
    if (GetParam()) {
        ASSERT_GT(rig.st.frame_port, 0);
        poller.emplace(rig.st.frame_port);
        sleep_ms(1200);
    }
    ASSERT_GT(rig.move.target.el, 9045) << "the target is above the dish";
    LoopbackClient c(rig.st.port);
    ASSERT_TRUE(c.send("R 1\nP 190 35\n"));
    EXPECT_EQ(c.read_lines(2), "RPRT 0\nRPRT 0\n");
    ASSERT_TRUE(rig.wait_for_jog("UD", 10000)) << rig.st.log();
    char first = 0;
    for (const Traffic& t : rig.proxy->jogs())
        if (!first && (t.jog_letter() == 'U' || t.jog_letter() == 'D')) first = t.jog_letter();
    EXPECT_EQ(first, 'U') << rig.st.log();

    const bool ended = rig.wait_end(20);
    const std::string log = rig.st.log();
    const std::vector<Traffic> seen = rig.proxy->traffic();
    std::optional<Counts> settled;
    const std::vector<Counts> counts = rig.dish_counts(settled);
    EXPECT_TRUE(ended) << log;
    const auto wrong = wrong_way_jogs(seen, rig.move);
    EXPECT_TRUE(wrong.empty()) << "jogs away from the target:" << joined(wrong) << "\n" << log;
    const auto beyond = beyond_limits(counts, rig.move);
    EXPECT_TRUE(beyond.empty()) << "the dish went beyond its limits:" << joined(beyond);
    EXPECT_EQ(log.find("lowers the count on this controller"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Clients, ResetThenMove, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("BesideAFrameClient") : std::string("Alone");
});

// Moves once the rates are learned, on the simulator at drive rates of its own (a later
// --rate wins over the station's): a short, a medium and a longer move each end done within
// the tolerance, and once the rates are learned no report shows the dish past its target by
// more than the tolerance.
class PlannedMoves : public ::testing::TestWithParam<int> {};

TEST_P(PlannedMoves, EndWithinTheToleranceAndNeverPassIt) {
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start({"--rate", std::to_string(GetParam())}));
    LoopbackClient c(rig.st.port);
    const pointing::Direction start = rig.move.site.direction_at(43500, 9045);
    struct Step {
        double az_offset, el_offset;  // degrees from the start
    };
    // The first learns the jogs; then 0.2, 1 and 5 degrees of azimuth.
    const Step steps[] = {{3.0, 1.0}, {3.2, 1.0}, {4.2, 1.0}, {-0.8, 1.0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.az_offset);
        const std::size_t seen_before = rig.proxy->traffic().size();
        Move m{rig.move.site, start.azimuth + step.az_offset, start.elevation + step.el_offset};
        const std::optional<Counts> from = sim_counts(*rig.st.sim);
        ASSERT_TRUE(from);
        char line[60];
        std::snprintf(line, sizeof line, "P %.2f %.2f\n", m.az_deg, m.el_deg);
        ASSERT_EQ(c.ask(line), "RPRT 0\n");
        rig.move = m;
        ASSERT_TRUE(rig.wait_end(60)) << rig.st.log();
        std::optional<Counts> settled;
        rig.dish_counts(settled);
        const std::string log = rig.st.log();
        ASSERT_NE(log.find("move done", log.rfind("move to azimuth")), std::string::npos) << log;
        rig.expect_on_target(settled, c);
        // This move's traffic: every count its replies showed, and the dish at the end.
        std::vector<Traffic> seen = rig.proxy->traffic();
        seen.erase(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(seen_before));
        const int sign = m.target.az > from->az ? 1 : -1;
        double passed = (settled->az - m.target.az) * sign;
        for (const Traffic& t : seen)
            if (t.status) passed = std::max(passed, (counts_of(*t.status).az - m.target.az) * sign);
        // (The first move's guessed fast rate may carry a fast drive a little past.)
        if (&step != &steps[0]) {
            EXPECT_LE(passed, m.tolerance(true)) << "the azimuth passed its target";
        }
        const auto wrong = wrong_way_jogs(seen, m);
        EXPECT_TRUE(wrong.empty()) << "jogs away from the target:" << joined(wrong);
    }
}

INSTANTIATE_TEST_SUITE_P(DriveRates, PlannedMoves, ::testing::Values(500, 2000, 5000, 20000),
                         [](const auto& info) { return "Rate" + std::to_string(info.param); });

}  // namespace
}  // namespace rotd
