// mx8krotd's web side measured from outside, against mx8ksim at --rate 2000:
//   - the page's first load: the bytes and time of GET /, then of what the page fetches
//     first (/api/state, /api/sky, /api/trail), each on its own connection as a browser's
//     first visit makes them;
//   - an update's bytes: the state events of one page during a move;
//   - the daemon's processor time during the same back-and-forth moves with no page open and
//     with 10 pages open (each reading its events);
//   - "p" on the rotator port during those moves, with and without the pages (median).
// Prints "RESULT name value" lines; scripts/bench makes the table of them.
#include <poll.h>
#include <sys/socket.h>

#include <csignal>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "bench/processes.h"
#include "bench/results.h"
#include "bench/station.h"
#include "host/testing/child_process.h"
#include "host/testing/loopback_client.h"
#include "host/testing/temp_dir.h"
#include "pointing/site_file.h"

namespace {

using bench::require;
using bench::result;
using bench::sleep_ms;
using Client = host::testing::LoopbackClient;

std::string get(int port, const std::string& path) {
    Client c(port);
    c.send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n");
    return c.read(1 << 22);
}

std::pair<double, double> position(int port) {
    Client c(port);
    c.send("p\n");
    const std::string a = c.read_lines(2);
    return {std::atof(a.c_str()), std::atof(a.c_str() + a.find('\n') + 1)};
}

// Moves there and back with P, asking p all along; the round trips of p in microseconds.
std::vector<double> moves_with_p(int port) {
    std::vector<double> us;
    Client c(port);
    for (const auto& [az, el] : {std::pair{190.0, 35.0}, std::pair{210.17, 28.33}}) {
        c.send("P " + std::to_string(az) + " " + std::to_string(el) + "\n");
        require(c.read_line().find("RPRT 0") != std::string::npos, "P refused");
        for (int i = 0; i < 3000; ++i) {
            const std::int64_t t0 = bench::now_us();
            c.send("p\n");
            const std::string a = c.read_lines(2);
            us.push_back(static_cast<double>(bench::now_us() - t0));
            const double paz = std::atof(a.c_str()), pel = std::atof(a.c_str() + a.find('\n') + 1);
            if (std::fabs(paz - az) < 0.15 && std::fabs(pel - el) < 0.15 && i > 10) break;
            sleep_ms(2);
        }
    }
    return us;
}

// Pages open on the events: each connection read as it comes, in one thread.
class Pages {
  public:
    Pages(int port, int n) {
        for (int i = 0; i < n; ++i) {
            clients_.push_back(std::make_unique<Client>(port));
            clients_.back()->send(
                "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n");
        }
        reader_ = std::thread([this] {
            std::vector<pollfd> fds;
            for (auto& c : clients_) fds.push_back({c->fd(), POLLIN, 0});
            char buf[65536];
            while (!stop_) {
                if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
                for (std::size_t i = 0; i < fds.size(); ++i) {
                    if (!(fds[i].revents & POLLIN)) continue;
                    const ssize_t got = ::recv(fds[i].fd, buf, sizeof buf, 0);
                    if (got > 0 && i == 0) first_.append(buf, static_cast<std::size_t>(got));
                    if (got > 0) bytes_ += got;
                }
            }
        });
    }
    ~Pages() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
    }
    // What the first page got, read after the pages are done.
    std::string first() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        return first_;
    }

  private:
    std::vector<std::unique_ptr<Client>> clients_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> bytes_{0};
    std::string first_;
};

}  // namespace

int main() try {
    host::testing::TempDir dir("mx8krotd-web-bench");
    pointing::SiteValues v = bench::simulator_site();
    v.satellites = {{"ASTRA 1", 19.2}, {"TELSTAR 11", -15.0}};
    dir.write("mx8kcfg.tab", "-1,\"1\",\"9600\",\"49\",\"0100\"\r\n");
    dir.write("mx8k.site", pointing::format_site_file(v, "the benchmark's station"));
    host::testing::ChildProcess sim(
        MX8KSIM_PATH,
        {"--link", dir.file("com1"), "--rate", "2000", "--baud", "9600", "--no-stdin"},
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::null});
    require(sim.out().take_line(5000).has_value(), "mx8ksim did not start");
    host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::null,
                                  host::testing::Stream::pipe);
    o.env = {"MX8K_COM1=" + dir.file("com1"), "MX8K_COM2=" + dir.file("com2")};
    o.dir = dir.path().string();
    host::testing::ChildProcess rotd(
        MX8KROTD_PATH, {"--listen", "127.0.0.1:0", "--frame-port", "off", "--http", "127.0.0.1:0"},
        o);
    const std::string mark = "listening on 127.0.0.1:", web = "web page at http://127.0.0.1:";
    require(rotd.err().wait_for_text(web, 5000), "mx8krotd did not serve the page");
    const std::string& log = rotd.err().text();
    const int port = std::stoi(log.substr(log.find(mark) + mark.size()));
    const int http = std::stoi(log.substr(log.find(web) + web.size()));
    for (int i = 0; i < 50 && std::isnan(position(port).first); ++i) sleep_ms(100);
    sleep_ms(1500);  // the names read

    // The first load, 20 times; the median of each.
    std::vector<double> page_ms, all_ms;
    std::size_t page_bytes = 0, all_bytes = 0;
    for (int i = 0; i < 20; ++i) {
        const std::int64_t t0 = bench::now_us();
        const std::string page = get(http, "/");
        const std::int64_t t1 = bench::now_us();
        std::size_t more = 0;
        for (const char* path : {"/api/state", "/api/sky", "/api/trail"})
            more += get(http, path).size();
        const std::int64_t t2 = bench::now_us();
        require(page.starts_with("HTTP/1.1 200"), "GET / failed");
        page_bytes = page.size();
        all_bytes = page.size() + more;
        page_ms.push_back(static_cast<double>(t1 - t0) / 1000.0);
        all_ms.push_back(static_cast<double>(t2 - t0) / 1000.0);
    }
    result("web_page_bytes", static_cast<long long>(page_bytes));
    result("web_page_ms", bench::percentile(page_ms, 0.5));
    result("web_first_load_bytes", static_cast<long long>(all_bytes));
    result("web_first_load_ms", bench::percentile(all_ms, 0.5));

    const long hz = bench::clock_ticks_per_second();
    auto cpu_s = [&] { return static_cast<double>(bench::cpu_account(rotd.pid()).ticks) / hz; };

    double c0 = cpu_s();
    const std::vector<double> alone = moves_with_p(port);
    const double cpu_alone = cpu_s() - c0;

    std::string first;
    std::vector<double> beside;
    double cpu_pages = 0;
    {
        Pages pages(http, 10);
        sleep_ms(300);
        c0 = cpu_s();
        beside = moves_with_p(port);
        cpu_pages = cpu_s() - c0;
        first = pages.first();
    }
    // The state events one page got: their count and average size.
    std::size_t events = 0, event_bytes = 0;
    for (std::size_t at = first.find("event: state\n"); at != std::string::npos;
         at = first.find("event: state\n", at + 1)) {
        const auto end = first.find("\n\n", at);
        if (end == std::string::npos) break;
        ++events;
        event_bytes += end + 2 - at;
    }
    require(events > 2, "no state events during the moves");
    result("web_update_bytes", static_cast<long long>(event_bytes / events));
    result("web_updates_per_page", static_cast<long long>(events));
    result("web_cpu_s_no_pages", cpu_alone);
    result("web_cpu_s_10_pages", cpu_pages);
    const double p_alone = bench::percentile(alone, 0.5), p_beside = bench::percentile(beside, 0.5);
    result("web_p_us_no_pages", p_alone);
    result("web_p_us_10_pages", p_beside);
    result("web_p_ratio", p_beside / p_alone);
    rotd.signal(SIGTERM);
    rotd.wait_end(5000);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "web_runs: %s\n", e.what());
    return 1;
}
