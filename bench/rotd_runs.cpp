// mx8krotd measured from outside, side by side with Hamlib's rotctld on its dummy rotator
// (-m 1, no device at all), both on 127.0.0.1 in the same run:
//   - the round trip of "p" (the position) with 1 client asking in turn and with 32 clients
//     asking at once: from the first byte sent to the last byte of the answer;
//   - the age of the position a "p" answer gives while the dish moves: the time since the
//     answer last changed, sampling every 2 ms (the daemon answers from its poller's cache);
//   - moves (P): the time from the command to the end of the move against the distance of
//     the longer axis over the drive's rate, and the final error;
//   - frames a second on the line, idle and while moving, from the simulator's wire log.
// mx8ksim is the controller, at --rate 2000 (counts a second, fast jogs) and 9600 bit/s; and
// before all that, at 2400 bit/s and rates 500 and 2000, the moves and idle line of
// move_runs.h.
// Prints "RESULT name value" lines; scripts/bench makes the tables of them.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/move_runs.h"
#include "bench/processes.h"
#include "bench/results.h"
#include "bench/station.h"
#include "host/core/unique_fd.h"
#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "pointing/site_model.h"

namespace {

using bench::free_port;
using bench::percentile;
using bench::require;
using bench::result;
using bench::sleep_ms;

constexpr int sim_rate = 2000;

using Client = host::testing::LoopbackClient;

// A command and its answer of `lines` lines.
std::string ask(Client& c, std::string_view command, int lines = 1) {
    c.send(command);
    return c.read_lines(lines);
}

std::pair<double, double> position_of(const std::string& answer) {
    std::istringstream in(answer);
    in.imbue(std::locale::classic());
    double az = NAN, el = NAN;
    in >> az >> el;
    return {az, el};
}

// "p" asked in turn by one client.
std::vector<double> one_client(int port, int rounds) {
    Client c(port);
    require(c.connected(), "cannot connect");
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const std::int64_t t0 = bench::now_us();
        c.send("p\n");
        const std::string a = c.read_lines(2);
        us.push_back(static_cast<double>(bench::now_us() - t0));
        require(a.find("RPRT") == std::string::npos, "no position: " + a);
    }
    return us;
}

// "p" asked by 32 clients at once, round after round; each client's own round trip.
std::vector<double> many_clients(int port, int clients, int rounds) {
    std::vector<std::unique_ptr<Client>> cs;
    for (int i = 0; i < clients; ++i) {
        cs.push_back(std::make_unique<Client>(port));
        require(cs.back()->connected(), "cannot connect");
    }
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        std::vector<std::int64_t> sent(clients);
        std::vector<std::string> got(clients);
        std::vector<bool> done(clients, false);
        for (int i = 0; i < clients; ++i) {
            sent[i] = bench::now_us();
            cs[i]->send("p\n");
        }
        int left = clients;
        while (left > 0) {
            std::vector<pollfd> fds;
            for (int i = 0; i < clients; ++i)
                if (!done[i]) fds.push_back({cs[i]->fd(), POLLIN, 0});
            require(::poll(fds.data(), fds.size(), 5000) > 0, "no answer within 5 s");
            for (const pollfd& p : fds) {
                if (!(p.revents & POLLIN)) continue;
                const auto i = static_cast<std::size_t>(
                    std::find_if(cs.begin(), cs.end(), [&](auto& c) { return c->fd() == p.fd; }) -
                    cs.begin());
                char buf[256];
                const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
                require(n > 0, "a client was closed");
                got[i].append(buf, static_cast<std::size_t>(n));
                if (std::count(got[i].begin(), got[i].end(), '\n') >= 2) {
                    done[i] = true;
                    --left;
                    us.push_back(static_cast<double>(bench::now_us() - sent[i]));
                }
            }
        }
    }
    return us;
}

// Frames the simulator received (the STX bytes of its RX lines) between two moments of its
// log, in milliseconds from its start.
struct Frames {
    double per_second = 0;
    long long shortest_gap_ms = 0;  // between two frames, to the log's millisecond
};
Frames frames_between(const std::string& log_path, long long from_ms, long long to_ms) {
    std::ifstream in(log_path);
    std::string line;
    std::vector<long long> at;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        long long ms = 0;
        std::string dir, hex;
        if (!(s >> ms >> dir) || dir != "RX" || ms < from_ms || ms > to_ms) continue;
        while (s >> hex)
            if (hex == "02") at.push_back(ms);
    }
    Frames f;
    f.per_second = static_cast<double>(at.size()) * 1000.0 / static_cast<double>(to_ms - from_ms);
    f.shortest_gap_ms = to_ms - from_ms;
    for (std::size_t i = 1; i < at.size(); ++i)
        f.shortest_gap_ms = std::min(f.shortest_gap_ms, at[i] - at[i - 1]);
    return f;
}

}  // namespace

int main(int argc, char** argv) try {
    // --rotd PATH: another build of the daemon (an older one, for a before and after);
    // --moves-only: only the moves and the idle line at 2400 bit/s.
    std::string rotd = MX8KROTD_PATH;
    bool moves_only = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rotd" && i + 1 < argc) {
            rotd = argv[++i];
        } else if (a == "--moves-only") {
            moves_only = true;
        } else {
            std::fprintf(stderr, "usage: rotd_runs [--rotd PATH] [--moves-only]\n");
            return 2;
        }
    }
    bench::move_runs(500, rotd, true);
    bench::move_runs(2000, rotd, false);
    if (moves_only) return 0;

    host::testing::TempDir dir("mx8krotd-bench");
    bench::write_station(dir, 9600);
    const auto site = pointing::SiteModel::build(bench::simulator_site());
    require(static_cast<bool>(site), site.reason());

    const auto start_us = bench::now_us();
    host::testing::ChildProcess sim(
        MX8KSIM_PATH,
        {"--link", dir.file("com1"), "--rate", std::to_string(sim_rate), "--baud", "9600", "--log",
         dir.file("sim.log"), "--no-stdin"},
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::null});
    require(sim.out().take_line(5000).has_value(), "mx8ksim did not start");
    auto log_ms = [start_us] { return (bench::now_us() - start_us) / 1000; };

    host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::null,
                                  host::testing::Stream::pipe);
    o.env = {"MX8K_COM1=" + dir.file("com1"), "MX8K_COM2=" + dir.file("com2"),
             "MX8K_NO_BUILTIN_PORTS=1"};
    o.dir = dir.path().string();
    host::testing::ChildProcess ours(rotd, {"--listen", "127.0.0.1:0", "--frame-port", "off"}, o);
    const std::string mark = "listening on 127.0.0.1:";
    require(ours.err().wait_for_text(mark, 5000), "mx8krotd did not listen");
    const int our_port =
        std::stoi(ours.err().text().substr(ours.err().text().find(mark) + mark.size()));
    for (int i = 0; i < 50; ++i) {
        Client c(our_port);
        if (c.connected() && ask(c, "p\n").find("RPRT") == std::string::npos) break;
        sleep_ms(100);
    }

    int their_port = 0;
    std::unique_ptr<host::testing::ChildProcess> theirs;
    if (::access("/usr/bin/rotctld", X_OK) == 0) {
        their_port = free_port();
        theirs = bench::start_rotctld(their_port);
    }
    result("rotctld_present", theirs ? 1.0 : 0.0);

    // Idle: the frames a second while nobody asks anything of the dish.
    const long long idle_from = log_ms();
    sleep_ms(10000);
    const Frames idle = frames_between(dir.file("sim.log"), idle_from, log_ms());
    result("idle_frames_per_second", idle.per_second);
    result("idle_frames_shortest_gap_ms", static_cast<double>(idle.shortest_gap_ms));

    for (const auto& [name, port] :
         {std::pair{"ours", our_port}, std::pair{"theirs", their_port}}) {
        if (port == 0) continue;
        const std::vector<double> one = one_client(port, 2000);
        result(std::string(name) + "_p1_median_us", percentile(one, 0.5));
        result(std::string(name) + "_p1_p99_us", percentile(one, 0.99));
        const std::vector<double> many = many_clients(port, 32, 100);
        result(std::string(name) + "_p32_median_us", percentile(many, 0.5));
        result(std::string(name) + "_p32_p99_us", percentile(many, 0.99));
    }

    Client c(our_port);
    // The first move of the run learns the jogs' directions and rates.
    auto move_to = [&](double az, double el) {
        const std::int64_t t0 = bench::now_us();
        require(ask(c, "P " + std::to_string(az) + " " + std::to_string(el) + "\n") == "RPRT 0\n",
                "move refused");
        for (int i = 0; i < 6000; ++i) {
            sleep_ms(10);
            if (ask(c, "s\n").find("MOVING") == std::string::npos) break;
        }
        return static_cast<double>(bench::now_us() - t0) / 1e6;
    };
    move_to(180.0, 30.0);

    // The age of the position while the dish moves by hand.
    ask(c, "M 16 20\n");
    sleep_ms(500);
    std::vector<double> ages;
    std::string last;
    std::int64_t changed = bench::now_us();
    for (int i = 0; i < 2500; ++i) {
        const std::string a = ask(c, "p\n", 2);
        const std::int64_t now = bench::now_us();
        if (a != last) {
            last = a;
            changed = now;
        }
        ages.push_back(static_cast<double>(now - changed) / 1000.0);
        sleep_ms(2);
    }
    ask(c, "S\n");
    result("age_moving_median_ms", percentile(ages, 0.5));
    result("age_moving_max_ms", percentile(ages, 1.0));
    sleep_ms(1000);

    // Moves: from where the dish stands to the target, against the longer axis's distance at
    // the fast rate.
    struct Move {
        const char* name;
        double az, el;
    };
    const Move moves[] = {
        {"az60", 240.0, 30.0}, {"el10", 240.0, 40.0},  {"both", 180.0, 32.0},
        {"az5", 185.0, 32.0},  {"small", 185.5, 32.2},
    };
    long long move_from = log_ms(), move_to_ms = 0;
    for (const Move& m : moves) {
        const auto [az0, el0] = position_of(ask(c, "p\n", 2));
        const auto ac0 = site->azimuth_count_for(az0, 30000), ec0 = site->elevation_count_for(el0);
        const auto ac1 = site->azimuth_count_for(m.az, 30000),
                   ec1 = site->elevation_count_for(m.el);
        require(ac0 && ec0 && ac1 && ec1, "a move outside the limits");
        const double counts = std::max(std::fabs(*ac1 - *ac0), std::fabs(*ec1 - *ec0));
        const double ideal = counts / sim_rate;
        const double took = move_to(m.az, m.el);
        const auto [az1, el1] = position_of(ask(c, "p\n", 2));
        const double error = std::max(std::fabs(az1 - m.az), std::fabs(el1 - m.el));
        const std::string n = std::string("move_") + m.name;
        result(n + "_seconds", took);
        result(n + "_ideal_seconds", ideal);
        result(n + "_counts", counts);
        result(n + "_error_deg", error);
        move_to_ms = log_ms();
    }
    const Frames moving = frames_between(dir.file("sim.log"), move_from, move_to_ms);
    result("moving_frames_per_second", moving.per_second);
    result("moving_frames_shortest_gap_ms", static_cast<double>(moving.shortest_gap_ms));
    result("tolerance_deg", site->tolerance_deg());
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "rotd_runs: %s\n", e.what());
    return 1;
}
