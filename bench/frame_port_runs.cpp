// mx8krotd's frame port measured from outside, with mx8ksim as the controller:
//   - ctlpanel's start-up with 40 stored satellites, from the moment it is started to the
//     moment its menu bar is up, on the direct line and through the daemon's frame port
//     (MX8K_COM1=tcp://...; the daemon polling for itself meanwhile), in turns: three runs
//     each at 2400 bit/s, one at 9600 and one at 1200;
//   - the round trip of "p" for a rotator client, with the daemon idle and while ctlpanel
//     watches a move through the frame port; the age of the position "p" gives meanwhile (the
//     time since the answer last changed) and the frames a second on the line.
// Prints "RESULT name value" lines; scripts/bench makes the tables of them.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/processes.h"
#include "bench/results.h"
#include "bench/station.h"
#include "host/core/unique_fd.h"
#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "pointing/site_file.h"

namespace {

using bench::percentile;
using bench::require;
using bench::result;
using bench::sleep_ms;

using bench::Child;
using host::testing::ChildProcess;
using host::testing::Stream;
using host::testing::TempDir;

constexpr int satellites = 40;

// The simulator's wire log: the moments (ms from its start) and command codes of the frames it
// received, and how many replies it sent.
struct Wire {
    std::vector<std::pair<long long, char>> frames;
    std::size_t replies = 0;
};
Wire read_wire(const std::string& path) {
    Wire w;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        long long ms = 0;
        std::string dir, stx, address, code;
        if (!(s >> ms >> dir)) continue;
        if (dir == "TX") ++w.replies;
        if (dir != "RX" || !(s >> stx >> address >> code) || stx != "02") continue;
        w.frames.emplace_back(ms, static_cast<char>(std::strtol(code.c_str(), nullptr, 16)));
    }
    return w;
}
std::size_t count_code(const Wire& w, char code) {
    return static_cast<std::size_t>(std::count_if(
        w.frames.begin(), w.frames.end(), [code](const auto& f) { return f.second == code; }));
}

using Client = host::testing::LoopbackClient;

// "p" and its two lines.
std::string position(Client& c) {
    c.send("p\n");
    std::string got;
    while (std::count(got.begin(), got.end(), '\n') < 2) {
        const std::string more = c.read_some(256);
        if (more.empty()) break;
        got += more;
        if (got.starts_with("RPRT")) break;
    }
    return got;
}

// A station: mx8kcfg.tab at a data rate, Message.txt, 40 satellites (the second far from the
// first, for a long move), the site file of the simulator's dish.
struct Station {
    explicit Station(int baud) {
        std::string sats;
        for (int i = 1; i <= satellites; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "SAT %02d, %d, %d, %c\n", i,
                          i == 2 ? 44000 : 20000 + 500 * i, 15000 + 100 * i, i % 2 ? 'H' : 'V');
            sats += line;
        }
        dir.write("sats.txt", sats);
        dir.write("mx8kcfg.tab", "-1,\"1\",\"" + std::to_string(baud) + "\",\"49\",\"0100\"\r\n");
        std::ifstream in(MESSAGE_SAMPLE_PATH, std::ios::binary);
        std::ofstream out(dir.file("Message.txt"), std::ios::binary);
        out << in.rdbuf();
        dir.write("mx8k.site",
                  pointing::format_site_file(bench::simulator_site(), "the benchmark's station"));
    }
    TempDir dir{"mx8k-frame-bench"};
};

// The simulator on a pseudo-terminal linked from `link`, logging its wire to `log`.
ChildProcess start_simulator(int baud, int rate, const std::string& sats, const std::string& link,
                             const std::string& log) {
    ChildProcess sim(MX8KSIM_PATH,
                     {"--baud", std::to_string(baud), "--rate", std::to_string(rate), "--sats",
                      sats, "--link", link, "--log", log, "--no-stdin"},
                     {Stream::null, Stream::pipe, Stream::null});
    require(sim.out().take_line(5000).has_value(), "mx8ksim did not start");
    return sim;
}

struct Daemon {
    std::unique_ptr<ChildProcess> process;
    int port = 0, frame_port = 0;
};

Daemon start_daemon(const Station& st) {
    host::testing::ChildOptions o(Stream::null, Stream::null, Stream::pipe);
    o.env = {"MX8K_COM1=" + st.dir.file("line"), "MX8K_COM2=" + st.dir.file("none")};
    o.dir = st.dir.path().string();
    Daemon d;
    d.process = std::make_unique<ChildProcess>(
        MX8KROTD_PATH,
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--frame-port", "127.0.0.1:0"}, o);
    auto port_after = [&d](const std::string& mark) {
        require(d.process->err().wait_for_text(mark, 5000), "mx8krotd did not listen");
        const std::string& log = d.process->err().text();
        return std::stoi(log.substr(log.find(mark) + mark.size()));
    };
    d.port = port_after("listening on 127.0.0.1:");
    d.frame_port = port_after("controller frames on 127.0.0.1:");
    for (int i = 0; i < 50; ++i) {
        Client c(d.port);
        if (c.connected() && !position(c).starts_with("RPRT")) return d;
        sleep_ms(100);
    }
    throw std::runtime_error("mx8krotd has no position");
}

// ctlpanel started with port 1 at `com1`, to its menu bar: the 41 name queries and a Query
// after them have reached the controller, the menu bar is drawn and the output has stopped.
// Returns the panel, waiting at its menu bar, and the milliseconds it took.
std::pair<Child, double> panel_startup(const Station& st, const std::string& com1,
                                       const std::string& log) {
    const std::size_t names_before = count_code(read_wire(log), '5');
    const std::int64_t started = bench::now_us();
    Child panel = Child::on_terminal(CTLPANEL_PATH, {}, {"MX8K_COM1=" + com1, "MX8K_COM2=none"},
                                     st.dir.path());
    const std::int64_t deadline = started + 60'000'000;
    for (;;) {
        const Wire w = read_wire(log);
        const auto last_name = std::find_if(w.frames.rbegin(), w.frames.rend(),
                                            [](const auto& f) { return f.second == '5'; });
        const bool names = count_code(w, '5') >= names_before + satellites + 1;
        if (names && std::any_of(w.frames.rbegin(), last_name,
                                 [](const auto& f) { return f.second == '1'; }))
            break;
        require(bench::now_us() < deadline, "ctlpanel did not read the names and poll");
        panel.read_for(20);
    }
    require(panel.wait_for_text("Exit", 10'000), "ctlpanel did not show its menu bar");
    require(panel.wait_for_quiet(1000, 10'000), "ctlpanel did not come to rest at its menu bar");
    const double ms = static_cast<double>(panel.last_output_us() - started) / 1000.0;
    return {std::move(panel), ms};
}

void end_panel(Child& panel) {
    panel.type("e");
    require(panel.wait_end(10'000).exit_code() == 0, "ctlpanel did not end normally");
}

// The start-up on the direct line and through the daemon, in turns.
void startups(int baud, int runs) {
    Station direct_st(baud), daemon_st(baud);
    ChildProcess direct_sim =
        start_simulator(baud, 20000, direct_st.dir.file("sats.txt"), direct_st.dir.file("line"),
                        direct_st.dir.file("wire.log"));
    ChildProcess daemon_sim =
        start_simulator(baud, 20000, daemon_st.dir.file("sats.txt"), daemon_st.dir.file("line"),
                        daemon_st.dir.file("wire.log"));
    Daemon d = start_daemon(daemon_st);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(d.frame_port);
    std::vector<double> direct, through, polls;
    for (int r = 0; r < runs; ++r) {
        auto [p1, ms1] =
            panel_startup(direct_st, direct_st.dir.file("line"), direct_st.dir.file("wire.log"));
        end_panel(p1);
        direct.push_back(ms1);
        const std::size_t from = read_wire(daemon_st.dir.file("wire.log")).frames.size();
        auto [p2, ms2] = panel_startup(daemon_st, url, daemon_st.dir.file("wire.log"));
        end_panel(p2);
        through.push_back(ms2);
        // The daemon's own polls among the panel's frames: the Queries before its last name.
        const Wire w = read_wire(daemon_st.dir.file("wire.log"));
        std::size_t last_name = from;
        for (std::size_t i = from; i < w.frames.size(); ++i)
            if (w.frames[i].second == '5') last_name = i;
        polls.push_back(static_cast<double>(
            std::count_if(w.frames.begin() + static_cast<std::ptrdiff_t>(from),
                          w.frames.begin() + static_cast<std::ptrdiff_t>(last_name),
                          [](const auto& f) { return f.second == '1'; })));
    }
    const std::string b = std::to_string(baud);
    result("frame_startup_direct_" + b + "_ms", percentile(direct, 0.5));
    result("frame_startup_direct_" + b + "_max_ms", percentile(direct, 1.0));
    result("frame_startup_daemon_" + b + "_ms", percentile(through, 0.5));
    result("frame_startup_daemon_" + b + "_max_ms", percentile(through, 1.0));
    result("frame_startup_daemon_" + b + "_polls", percentile(polls, 0.5));
    d.process->signal(SIGTERM);
    d.process->wait_end(5000);
}

struct Sampled {
    std::vector<double> round_trip_us;
    std::vector<double> age_ms;
};

// "p" every 10 ms for `ms`, the panel's terminal read meanwhile: each round trip, and the age
// of the answer.
Sampled sample_positions(Client& c, Child* panel, int ms) {
    Sampled s;
    std::string last;
    std::int64_t changed = bench::now_us();
    const std::int64_t end = bench::now_us() + ms * 1000LL;
    while (bench::now_us() < end) {
        const std::int64_t t0 = bench::now_us();
        const std::string a = position(c);
        const std::int64_t t1 = bench::now_us();
        require(!a.starts_with("RPRT") && !a.empty(), "no position: " + a);
        s.round_trip_us.push_back(static_cast<double>(t1 - t0));
        if (a != last) {
            last = a;
            changed = t1;
        }
        s.age_ms.push_back(static_cast<double>(t1 - changed) / 1000.0);
        if (panel)
            panel->read_for(10);
        else
            sleep_ms(10);
    }
    return s;
}

double frames_per_second(const std::string& log, long long from_ms, long long to_ms) {
    const Wire w = read_wire(log);
    const auto n = std::count_if(w.frames.begin(), w.frames.end(), [&](const auto& f) {
        return f.first >= from_ms && f.first <= to_ms;
    });
    return static_cast<double>(n) * 1000.0 / static_cast<double>(to_ms - from_ms);
}

// "p" idle, then while ctlpanel watches a move to the far second satellite through the frame
// port (12 s at 2000 counts a second; 8 of them measured).
void position_while_watching() {
    constexpr int baud = 9600;
    Station st(baud);
    const std::int64_t sim_started = bench::now_us();
    ChildProcess sim = start_simulator(baud, 2000, st.dir.file("sats.txt"), st.dir.file("line"),
                                       st.dir.file("wire.log"));
    auto log_ms = [sim_started] { return (bench::now_us() - sim_started) / 1000; };
    Daemon d = start_daemon(st);
    Client c(d.port);
    require(c.connected(), "cannot connect to the rotator port");

    const long long idle_from = log_ms();
    const Sampled idle = sample_positions(c, nullptr, 8000);
    result("frame_idle_frames_per_second",
           frames_per_second(st.dir.file("wire.log"), idle_from, log_ms()));
    result("frame_p_idle_median_us", percentile(idle.round_trip_us, 0.5));
    result("frame_p_idle_p99_us", percentile(idle.round_trip_us, 0.99));

    auto [panel, ms] = panel_startup(st, "tcp://127.0.0.1:" + std::to_string(d.frame_port),
                                     st.dir.file("wire.log"));
    panel.type("m");
    panel.wait_for_quiet(500, 5000);
    panel.type("\x1b[B");  // the second satellite
    panel.wait_for_quiet(300, 2000);
    panel.type("\r");
    panel.wait_for_quiet(300, 2000);
    const std::size_t autos = count_code(read_wire(st.dir.file("wire.log")), '2');
    panel.type("\r");  // the polarization: the move begins
    for (int i = 0; i < 100 && count_code(read_wire(st.dir.file("wire.log")), '2') == autos; ++i)
        panel.read_for(20);
    require(panel.wait_for_text("ABORT", 3000), "ctlpanel did not watch the move");
    const long long watch_from = log_ms();
    const Sampled watching = sample_positions(c, &panel, 8000);
    const long long watch_to = log_ms();
    const Wire w = read_wire(st.dir.file("wire.log"));
    result("frame_watch_frames_per_second",
           frames_per_second(st.dir.file("wire.log"), watch_from, watch_to));
    // The panel's queries come at least its 0.2 s pause apart; a frame sooner after the one
    // before is another's (a poll of the daemon's own).
    long long queries = 0, crowded = 0, previous = -1;
    for (const auto& [at, code] : w.frames) {
        if (at < watch_from || at > watch_to) continue;
        queries += code == '1';
        if (previous >= 0 && at - previous < 150) ++crowded;
        previous = at;
    }
    result("frame_watch_frames", static_cast<double>(queries));
    result("frame_watch_crowded_frames", static_cast<double>(crowded));
    result("frame_watch_seconds", static_cast<double>(watch_to - watch_from) / 1000.0);
    result("frame_p_watch_median_us", percentile(watching.round_trip_us, 0.5));
    result("frame_p_watch_p99_us", percentile(watching.round_trip_us, 0.99));
    result("frame_age_watch_median_ms", percentile(watching.age_ms, 0.5));
    result("frame_age_watch_max_ms", percentile(watching.age_ms, 1.0));
    // The move watched to its end: the screen stops changing, the menu bar waits.
    require(panel.wait_for_quiet(1500, 30'000), "ctlpanel's move did not end");
    end_panel(panel);
    d.process->signal(SIGTERM);
    d.process->wait_end(5000);
}

}  // namespace

int main() try {
    startups(2400, 3);
    startups(9600, 1);
    startups(1200, 1);
    position_while_watching();
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "frame_port_runs: %s\n", e.what());
    return 1;
}
