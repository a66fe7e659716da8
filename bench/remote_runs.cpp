// The exchange over the network against the same exchange on the pseudo-terminal directly.
// mx8ksim is the controller at 9600 bit/s on its pseudo-terminal; Debian's ser2net runs in
// front of that pseudo-terminal (in the foreground, on a YAML file of this run, ports on
// 127.0.0.1) with an RFC 2217 port and a raw TCP port. The same session::Session the panel and
// the daemon use, on the real pump and clock and the programs' own opener, makes one Query
// exchange after another (the frame written, the 38-byte reply whole), on each way to the
// controller in turn: MX8K_COM1 naming the pseudo-terminal, then rfc2217://, then tcp://;
// and, without ser2net, tcp:// to a second simulator's own TCP port.
// The figure is the time of an exchange, from the frame's write to the reply's last byte in
// the program; most of it is the simulator's reply timing (5 ms, then 10 bits a byte). A
// third port is the RFC 2217 one with ser2net's "chardelay" off (by default ser2net holds
// the line's bytes for two characters' time, at least 1 ms, to send them together).
// Prints "RESULT name value" lines; scripts/bench makes the tables of them.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/processes.h"
#include "bench/results.h"
#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/core/unique_fd.h"
#include "host/net/port_by_name.h"
#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "session/session.h"

namespace {

using bench::free_port;
using bench::listening;
using bench::percentile;
using bench::require;
using bench::result;

constexpr int exchanges = 60;
constexpr int warm_up = 3;

// Query exchanges on port 1 named `name`, each timed; the session's own outcome is checked.
std::vector<double> run_exchanges(const std::string& name) {
    ::setenv("MX8K_COM1", name.c_str(), 1);
    host::SteadyClock clock;
    host::PollPump pump(clock);
    host::PortOpener opener(pump);
    session::Session s(clock, pump, opener, session::Trace(clock, ""));
    if (session::SerialFailure f = s.open("1", "9600"))
        throw std::runtime_error(name + ": error " + std::to_string(f.number) + ": " + f.reason);
    std::vector<double> times;
    for (int i = 0; i < warm_up + exchanges; ++i) {
        const std::int64_t t0 = clock.now_us();
        const session::Result r = s.exchange('1', '1', "");
        const std::int64_t t1 = clock.now_us();
        require(
            static_cast<bool>(r) && r.bytes.size() == 38,
            name + ": no whole reply (" + std::to_string(r.bytes.size()) + " bytes" +
                (r.failure ? ", error " + std::to_string(r.failure.number) + ": " + r.failure.reason
                           : std::string()) +
                ")");
        if (i >= warm_up) times.push_back(static_cast<double>(t1 - t0));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the line quiet again
    }
    s.close();
    // ser2net lets the device go once it has seen the connection end.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return times;
}

void report(const std::string& key, const std::vector<double>& t) {
    result(key + "_median_us", percentile(t, 0.5));
    result(key + "_p90_us", percentile(t, 0.9));
    result(key + "_max_us", percentile(t, 1.0));
    result(key + "_samples", static_cast<double>(t.size()));
}

}  // namespace

int main() try {
    require(::access("/usr/sbin/ser2net", X_OK) == 0,
            "ser2net is needed (apt-get install ser2net)");
    host::testing::TempDir dir("mx8k-remote-bench");
    host::testing::ChildProcess sim(
        MX8KSIM_PATH, {"--link", dir.file("line"), "--baud", "9600", "--no-stdin"},
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::null});
    require(sim.out().take_line(5000).has_value(), "mx8ksim did not start");

    const int rfc_port = free_port(), raw_port = free_port(), nodelay_port = free_port();
    const std::string connector = "  connector: serialdev," + dir.file("line") + ",9600e71,local\n";
    dir.write("ser2net.yaml",
              "connection: &bench2217\n  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                  std::to_string(rfc_port) + "\n" + connector +
                  "connection: &benchraw\n  accepter: tcp,127.0.0.1," + std::to_string(raw_port) +
                  "\n" + connector +
                  // ser2net's grouping of the line's bytes off: each goes on at once.
                  "connection: &benchnodelay\n  accepter: telnet(rfc2217),tcp,127.0.0.1," +
                  std::to_string(nodelay_port) + "\n" + connector +
                  "  options:\n    chardelay: false\n");
    host::testing::ChildProcess server(
        "/usr/sbin/ser2net", {"-n", "-d", "-u", "-c", dir.file("ser2net.yaml")},
        {host::testing::Stream::null, host::testing::Stream::null, host::testing::Stream::null});
    bool up = false;
    for (int i = 0; i < 50 && !up; ++i) {
        up = listening(rfc_port) && listening(raw_port) && listening(nodelay_port);
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    require(up, "ser2net did not listen");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the probes' connections gone

    const std::vector<double> pty = run_exchanges(dir.file("line"));
    const std::vector<double> rfc =
        run_exchanges("rfc2217://127.0.0.1:" + std::to_string(rfc_port));
    const std::vector<double> raw = run_exchanges("tcp://127.0.0.1:" + std::to_string(raw_port));
    const std::vector<double> nodelay =
        run_exchanges("rfc2217://127.0.0.1:" + std::to_string(nodelay_port));
    // Without ser2net: the simulator's own TCP port, the same timing of its replies.
    host::testing::ChildProcess tcp_sim(
        MX8KSIM_PATH, {"--tcp", "0", "--baud", "9600", "--no-stdin"},
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::null});
    const auto where = tcp_sim.out().take_line(5000);
    require(where.has_value(), "mx8ksim --tcp did not start");
    const std::vector<double> direct = run_exchanges("tcp://" + *where);
    tcp_sim.signal(SIGTERM);

    report("remote_pty", pty);
    report("remote_sim_tcp", direct);
    report("remote_rfc2217", rfc);
    report("remote_tcp", raw);
    report("remote_rfc2217_nodelay", nodelay);
    // The reply's own time on the line: 5 ms, then 38 bytes of 10 bits at 9600 bit/s.
    result("remote_reply_floor_us", 5000 + 38 * 10 * 1e6 / 9600);
    server.signal(SIGTERM);
    sim.signal(SIGTERM);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "remote_runs: %s\n", e.what());
    return 1;
}
