/*
 * Runs a simulator and a daemon as child processes joined by a serial link in a temporary
 * directory, and measures the daemon over TCP as a client would. The start-up has a fixed order:
 * simulator ready, daemon listening, first position answered. If asked for, the load on the line
 * is then worked out from the simulator's log. Last come timed azimuth moves out and back from one
 * home position, each set against the distance over the drive rate.
 */
#include "bench/move_runs.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

#include "bench/processes.h"
#include "bench/results.h"
#include "bench/station.h"
#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "pointing/site_model.h"

namespace bench {
namespace {

using Client = host::testing::LoopbackClient;

// Bytes on the line (both ways: it is half duplex) between two moments of the simulator's
// log, in milliseconds from its start.
long long line_bytes(const std::string& log_path, long long from_ms, long long to_ms) {
    // Each log line is a time, a direction and then the bytes, counted one per word: "1200 RX 02
    // 31 03" adds 3. Both ends of the window count, and a log that cannot be opened gives 0.
    std::ifstream in(log_path);
    std::string line;
    long long bytes = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        long long ms = 0;
        std::string dir, hex;
        if (!(s >> ms >> dir) || (dir != "RX" && dir != "TX") || ms < from_ms || ms > to_ms)
            continue;
        while (s >> hex) ++bytes;
    }
    return bytes;
}

}  // namespace

void move_runs(int rate, const std::string& rotd, bool idle_share) {
    constexpr int baud = 2400;
    host::testing::TempDir dir("mx8krotd-moves");
    write_station(dir, baud);
    const auto site = pointing::SiteModel::build(simulator_site());
    require(static_cast<bool>(site), site.reason());

    // Taken just before the simulator starts, so that log_ms() runs close to the log's own
    // milliseconds, ahead of them by the start-up time.
    const auto start_us = now_us();
    host::testing::ChildProcess sim(
        MX8KSIM_PATH,
        {"--link", dir.file("com1"), "--rate", std::to_string(rate), "--baud", std::to_string(baud),
         "--log", dir.file("sim.log"), "--no-stdin"},
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::null});
    require(sim.out().take_line(5000).has_value(), "mx8ksim did not start");
    auto log_ms = [start_us] { return (now_us() - start_us) / 1000; };

    host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::null,
                                  host::testing::Stream::pipe);
    o.env = {"MX8K_COM1=" + dir.file("com1"), "MX8K_COM2=" + dir.file("com2"),
             "MX8K_NO_BUILTIN_PORTS=1"};
    o.dir = dir.path().string();
    host::testing::ChildProcess ours(rotd, {"--listen", "127.0.0.1:0", "--frame-port", "off"}, o);
    // Port 0 lets the system pick a free port, so the number has to be read from the daemon's
    // standard error, which is why that stream is a pipe.
    const std::string mark = "listening on 127.0.0.1:";
    require(ours.err().wait_for_text(mark, 5000), "mx8krotd did not listen");
    const int port =
        std::stoi(ours.err().text().substr(ours.err().text().find(mark) + mark.size()));
    Client c(port);
    require(c.connected(), "cannot connect");
    auto ask = [&c](const std::string& command) {
        c.send(command);
        return c.read_lines(1);
    };
    // A position comes as two lines without "RPRT"; an error reply has it, and the question is put
    // again up to 50 times.
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i) {
        c.send("p\n");
        up = c.read_lines(2).find("RPRT") == std::string::npos;
        if (!up) sleep_ms(100);
    }
    require(up, "mx8krotd has no position");
    const std::string name = "move" + std::to_string(rate) + "_";

    if (idle_share) {
        // The last "p" was just now: the daemon's pace while a client asks, then once nobody
        // has for 10 s.
        const long long asked_from = log_ms();
        // Stays under the 10 s after the last "p"; the 2 s slept after this window take the daemon
        // past them before the idle one opens.
        sleep_ms(9000);
        const long long asked_to = log_ms();
        // A byte is counted as 10 bits on the line: 216 bytes in 9 s at 2400 bit/s are 2160 bits
        // of 21600, or 10 percent.
        result(name + "asked_line_share_pct",
               100.0 * 10 *
                   static_cast<double>(line_bytes(dir.file("sim.log"), asked_from, asked_to)) /
                   baud / ((asked_to - asked_from) / 1000.0));
        sleep_ms(2000);
        const long long idle_from = log_ms();
        sleep_ms(30000);
        const long long idle_to = log_ms();
        result(name + "idle_line_share_pct",
               100.0 * 10 *
                   static_cast<double>(line_bytes(dir.file("sim.log"), idle_from, idle_to)) / baud /
                   ((idle_to - idle_from) / 1000.0));
    }

    auto move_to = [&](double az, double el) {
        const std::int64_t t0 = now_us();
        require(ask("P " + std::to_string(az) + " " + std::to_string(el) + "\n") == "RPRT 0\n",
                "move refused");
        // The end of the move is seen by polling, so the time includes up to one 5 ms sleep and
        // the exchange itself. The sleeps alone bound the wait at 150 s.
        for (int i = 0; i < 30000; ++i) {
            sleep_ms(5);
            if (ask("s\n").find("MOVING") == std::string::npos) break;
        }
        return static_cast<double>(now_us() - t0) / 1e6;
    };
    // The first move of the run learns the jogs' directions and rates.
    constexpr double home = 150.0, el = 30.0;
    move_to(home, el);
    sleep_ms(500);

    struct Size {
        const char* what;
        double degrees;
        int pairs;  // out and back
    };
    for (const Size& z :
         {Size{"0.2", 0.2, 4}, Size{"1", 1.0, 3}, Size{"5", 5.0, 3}, Size{"90", 90.0, 1}}) {
        // The distance is taken in the controller's counts, not degrees, because the rate is in
        // counts a second: 500 counts at a rate of 50 make an ideal of 10 s. It serves for both
        // directions.
        const double counts = std::fabs(*site->azimuth_count_for(home + z.degrees, 30000) -
                                        *site->azimuth_count_for(home, 30000));
        const double ideal = counts / rate;
        std::vector<double> ratio, seconds, errors;
        for (int i = 0; i < z.pairs; ++i)
            for (const double az : {home + z.degrees, home}) {
                const double took = move_to(az, el);
                c.send("p\n");
                std::istringstream in(c.read_lines(2));
                in.imbue(std::locale::classic());
                double got_az = NAN, got_el = NAN;
                in >> got_az >> got_el;
                seconds.push_back(took);
                ratio.push_back(took / ideal);
                // The worse of the two axes, so an elevation that drifts during an azimuth move
                // shows as well.
                errors.push_back(std::max(std::fabs(got_az - az), std::fabs(got_el - el)));
                sleep_ms(300);
            }
        const std::string n = name + z.what + "deg_";
        result(n + "ideal_seconds", ideal);
        result(n + "median_seconds", percentile(seconds, 0.5));
        result(n + "max_seconds", percentile(seconds, 1.0));
        result(n + "median_ratio", percentile(ratio, 0.5));
        result(n + "max_error_deg", percentile(errors, 1.0));
    }
}

}  // namespace bench
