// Many rotator clients at once: mx8krotd (against mx8ksim) and Hamlib's rotctld -m 1 (its
// dummy rotator), both on 127.0.0.1, interleaved in one run, several repetitions each:
//   - closed loop: N clients each ask "p" again as soon as its answer is whole, for a few
//     seconds; the answers a second, the round trip's median and p99, and the server's CPU
//     time per answer (from /proc, user and system);
//   - the same with idle connections beside them (the daemon alone: its figure is the CPU per
//     answer beside that without them, which must not grow with them);
//   - the memory of the daemon with 1000 connections open, and whether it serves them all.
// The load comes from four threads of this program (or threads=N), each with its own epoll set.
// Prints "RESULT name value" lines; scripts/bench makes the tables of them.
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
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

namespace {

using bench::percentile;
using bench::require;
using bench::result;
using bench::sleep_ms;
using Client = host::testing::LoopbackClient;

constexpr int repetitions = 3;
// The threads of the load (4 unless "threads=N" is given): enough that the load, not the
// server, is the limit is checked by giving more.
int load_threads = 4;
constexpr int run_ms = 3000;

// The CPU seconds a process has used, user and system.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');
    require(close != std::string::npos, "no /proc stat");
    std::istringstream s(all.substr(close + 2));
    std::string field;
    std::vector<std::string> f;
    while (s >> field) f.push_back(field);
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (std::stod(f.at(11)) + std::stod(f.at(12))) / ticks;
}

long long rss_kib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
    return -1;
}

// Asks "p" and reads its two-line answer whole (both lines often come in one piece, so the
// answer is read as two lines, not a line and then one more).
bool answered(Client& c) {
    if (!c.send("p\n")) return false;
    const std::string a = c.read_lines(2);
    return std::count(a.begin(), a.end(), '\n') == 2 && a.find("RPRT") == std::string::npos;
}

struct Load {
    double per_second = 0;
    double median_us = 0, p99_us = 0;
    double cpu_us_per_answer = 0;
};

// One thread's clients, closed loop until `stop`; the round trips in us.
void drive(const std::vector<Client*>& clients, const std::atomic<bool>& stop,
           const std::atomic<bool>& counting, std::vector<double>& us, long long& answers,
           std::string& failed) {
    host::UniqueFd ep(::epoll_create1(EPOLL_CLOEXEC));
    std::vector<std::int64_t> sent(clients.size());
    std::vector<int> lines(clients.size(), 0);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(ep.get(), EPOLL_CTL_ADD, clients[i]->fd(), &ev);
        sent[i] = bench::now_us();
        clients[i]->send("p\n");
    }
    std::vector<epoll_event> ready(256);
    char buf[512];
    while (!stop) {
        const int n = ::epoll_wait(ep.get(), ready.data(), static_cast<int>(ready.size()), 100);
        for (int k = 0; k < n; ++k) {
            const auto i = static_cast<std::size_t>(ready[static_cast<std::size_t>(k)].data.u64);
            const ssize_t got = ::recv(clients[i]->fd(), buf, sizeof buf, MSG_DONTWAIT);
            if (got <= 0) {
                failed = "client " + std::to_string(i) + " of a thread was closed by the server";
                return;
            }
            lines[i] += static_cast<int>(std::count(buf, buf + got, '\n'));
            if (lines[i] < 2) continue;
            if (lines[i] != 2) {
                failed = "more than one answer came";
                return;
            }
            lines[i] = 0;
            const std::int64_t now = bench::now_us();
            if (counting) {
                us.push_back(static_cast<double>(now - sent[i]));
                ++answers;
            }
            sent[i] = now;
            clients[i]->send("p\n");
        }
    }
    // The last answers are read, so that the next run starts from quiet connections.
    for (std::size_t i = 0; i < clients.size(); ++i)
        if (lines[i] < 2) clients[i]->read_lines(2 - lines[i]);
}

// A run that a server ended by closing a client: counted, and left out of the figures.
struct RunFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Load closed_loop(int port, pid_t server, int active, int idle) {
    std::vector<std::unique_ptr<Client>> cs;
    for (int i = 0; i < active + idle; ++i) {
        // A server that accepts slowly (a thread for each) fills its listen queue: try again.
        for (int tries = 0; tries < 50; ++tries) {
            auto c = std::make_unique<Client>(port);
            if (c->connected()) {
                cs.push_back(std::move(c));
                break;
            }
            sleep_ms(20);
        }
        require(cs.size() == static_cast<std::size_t>(i + 1),
                "cannot connect client " + std::to_string(i) + " to port " + std::to_string(port));
    }
    // Each idle one asks once, so that the server has it as a client in full.
    for (int i = active; i < active + idle; ++i)
        require(answered(*cs[static_cast<std::size_t>(i)]), "an idle client is not answered");
    std::atomic<bool> stop{false}, counting{false};
    std::vector<std::vector<double>> us(load_threads);
    std::vector<long long> answers(load_threads, 0);
    std::vector<std::string> failed(load_threads);
    std::vector<std::thread> threads;
    for (int t = 0; t < load_threads; ++t) {
        std::vector<Client*> mine;
        for (int i = t; i < active; i += load_threads)
            mine.push_back(cs[static_cast<std::size_t>(i)].get());
        threads.emplace_back([&, t, mine] {
            drive(mine, stop, counting, us[static_cast<std::size_t>(t)],
                  answers[static_cast<std::size_t>(t)], failed[static_cast<std::size_t>(t)]);
        });
    }
    sleep_ms(500);  // warm up
    const double cpu0 = cpu_seconds(server);
    const std::int64_t t0 = bench::now_us();
    counting = true;
    sleep_ms(run_ms);
    counting = false;
    const std::int64_t t1 = bench::now_us();
    const double cpu1 = cpu_seconds(server);
    stop = true;
    for (auto& t : threads) t.join();
    for (const std::string& f : failed)
        if (!f.empty()) throw RunFailed("port " + std::to_string(port) + ": " + f);
    std::vector<double> all;
    long long n = 0;
    for (int t = 0; t < load_threads; ++t) {
        all.insert(all.end(), us[static_cast<std::size_t>(t)].begin(),
                   us[static_cast<std::size_t>(t)].end());
        n += answers[static_cast<std::size_t>(t)];
    }
    require(n > 0, "no answers");
    Load l;
    l.per_second = static_cast<double>(n) * 1e6 / static_cast<double>(t1 - t0);
    l.median_us = percentile(all, 0.5);
    l.p99_us = percentile(all, 0.99);
    l.cpu_us_per_answer = (cpu1 - cpu0) * 1e6 / static_cast<double>(n);
    std::fprintf(stderr, "port %d, %d clients (%d idle): %.0f/s, median %.0f us, p99 %.0f us\n",
                 port, active, idle, l.per_second, l.median_us, l.p99_us);
    return l;
}

// Adds the run to `runs`, or counts it in `failed` when its server closed a client.
void run_into(std::vector<Load>& runs, long long& failed, int port, pid_t server, int active,
              int idle) {
    try {
        runs.push_back(closed_loop(port, server, active, idle));
    } catch (const RunFailed& e) {
        std::fprintf(stderr, "a run left out: %s\n", e.what());
        ++failed;
    }
}

void report(const std::string& name, std::vector<Load> runs, long long failed) {
    result(name + "_runs", static_cast<long long>(runs.size()));
    result(name + "_failed_runs", failed);
    if (runs.empty()) return;
    std::vector<double> rate, median, p99, cpu;
    for (const Load& l : runs) {
        rate.push_back(l.per_second);
        median.push_back(l.median_us);
        p99.push_back(l.p99_us);
        cpu.push_back(l.cpu_us_per_answer);
    }
    result(name + "_per_second", percentile(rate, 0.5));
    result(name + "_median_us", percentile(median, 0.5));
    result(name + "_p99_us", percentile(p99, 0.5));
    result(name + "_cpu_us", percentile(cpu, 0.5));
}

}  // namespace

int main(int argc, char** argv) try {
    // 1000 connections and their other ends: beyond the usual 1024.
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 16384);
    ::setrlimit(RLIMIT_NOFILE, &lim);

    host::testing::TempDir dir("mx8krotd-load");
    bench::write_station(dir, 9600);

    host::testing::ChildProcess sim(
        MX8KSIM_PATH,
        {"--link", dir.file("com1"), "--baud", "9600", "--log", dir.file("sim.log"), "--no-stdin"},
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::null});
    require(sim.out().take_line(5000).has_value(), "mx8ksim did not start");

    // Its log goes nowhere: a line a client connected, and a pipe nobody reads would fill.
    host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::null,
                                  host::testing::Stream::null);
    o.env = {"MX8K_COM1=" + dir.file("com1"), "MX8K_COM2=" + dir.file("com2")};
    o.dir = dir.path().string();
    const int our_port = bench::free_port();
    host::testing::ChildProcess ours(
        MX8KROTD_PATH, {"--listen", "127.0.0.1:" + std::to_string(our_port), "--frame-port", "off"},
        o);
    bool positioned = false;
    for (int i = 0; i < 100 && !positioned; ++i) {
        Client c(our_port);
        positioned = c.connected() && c.ask("p\n").find("RPRT") == std::string::npos;
        if (!positioned) sleep_ms(100);
    }
    require(positioned, "mx8krotd has no position");

    struct Case {
        const char* name;
        int active, idle;
        bool with_peer;  // the idle case's figure is ours beside ours (c128): no peer needed
    };
    const Case cases[] = {
        {"c128", 128, 0, true}, {"c512", 512, 0, true}, {"c128_idle512", 128, 512, false}};
    // Named parts only, when any are named (c128, c512, c128_idle512, c1000); with "ours",
    // without rotctld (for profiling the daemon); "threads=N": N threads of load.
    const auto given = [&](const char* word) {
        return std::find_if(argv + 1, argv + argc,
                            [&](const char* a) { return std::string(a) == word; }) != argv + argc;
    };
    const bool ours_only = given("ours");
    int options = ours_only ? 1 : 0;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("threads=", 0) == 0) {
            load_threads = std::clamp(std::atoi(argv[i] + 8), 1, 64);
            ++options;
        }
    const bool any_named = argc > options + 1;
    const auto named = [&](const char* name) { return !any_named || given(name); };
    const bool peer_needed =
        !ours_only && std::any_of(std::begin(cases), std::end(cases),
                                  [&](const Case& c) { return c.with_peer && named(c.name); });

    // rotctld is started only for the cases that compare with it: connections to it wait in
    // its listen queue for its one accepting thread, which makes every run slow to set up.
    std::unique_ptr<host::testing::ChildProcess> theirs;
    int their_port = 0;
    if (peer_needed) {
        their_port = bench::free_port();
        theirs = bench::start_rotctld(their_port);
        std::fprintf(stderr, "mx8krotd on port %d, rotctld on port %d\n", our_port, their_port);
    }

    for (const Case& c : cases) {
        if (!named(c.name)) continue;
        std::vector<Load> mine, peer;
        long long mine_failed = 0, peer_failed = 0;
        for (int r = 0; r < repetitions; ++r) {
            // Interleaved, each first every other time.
            const bool ours_first = r % 2 == 0;
            if (ours_first) run_into(mine, mine_failed, our_port, ours.pid(), c.active, c.idle);
            if (c.with_peer && theirs)
                run_into(peer, peer_failed, their_port, theirs->pid(), c.active, c.idle);
            if (!ours_first) run_into(mine, mine_failed, our_port, ours.pid(), c.active, c.idle);
        }
        report(std::string("ours_") + c.name, mine, mine_failed);
        if (c.with_peer && theirs) report(std::string("theirs_") + c.name, peer, peer_failed);
    }

    // 1000 connections open at once, each answered, and the daemon's memory then.
    if (named("c1000")) {
        std::vector<std::unique_ptr<Client>> cs;
        for (int i = 0; i < 1000; ++i) {
            cs.push_back(std::make_unique<Client>(our_port));
            require(cs.back()->connected(), "cannot connect");
        }
        int n = 0;
        for (auto& cl : cs) n += answered(*cl) ? 1 : 0;
        result("ours_1000_answered", static_cast<long long>(n));
        result("ours_1000_rss_kib", rss_kib(ours.pid()));
        if (theirs) result("theirs_idle_rss_kib", rss_kib(theirs->pid()));
    }
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "client_load_runs: %s\n", e.what());
    return 1;
}
