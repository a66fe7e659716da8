#pragma once
// A station for the daemon as a user runs it: a scratch directory with mx8kcfg.tab and the site
// file, mx8ksim as a child on a pseudo-terminal linked from the directory, and mx8krotd as a
// child listening on a free port of 127.0.0.1; plain TCP clients to it, and rotctl.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "pointing/site_file.h"
#include "support/sim_process.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd::testing {

inline void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A client socket; every read waits at most 5 s.
class TcpClient {
  public:
    explicit TcpClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        timeval tv{5, 0};
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    bool ok() const { return ok_; }
    bool send(std::string_view s) {
        return ::send(fd_.get(), s.data(), s.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(s.size());
    }
    // Sends no more, as "nc -N" does at the end of its input; reading goes on.
    void shut_write() { ::shutdown(fd_.get(), SHUT_WR); }
    // One recv, as gpredict reads an answer.
    std::string recv_once() {
        char buf[512];
        const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    // Reads until the text ends with `end` (or 5 s pass with nothing).
    std::string read_until(std::string_view end) {
        std::string got;
        while (!got.ends_with(end)) {
            const std::string more = recv_once();
            if (more.empty()) break;
            got += more;
        }
        return got;
    }
    // Reads until `n` line ends have come (or 5 s pass with nothing).
    std::string read_lines(int n) {
        std::string got;
        while (std::count(got.begin(), got.end(), '\n') < n) {
            const std::string more = recv_once();
            if (more.empty()) break;
            got += more;
        }
        return got;
    }
    // A command and its whole answer.
    std::string ask(std::string_view line, std::string_view end = "\n") {
        send(line);
        return read_until(end);
    }

  private:
    host::UniqueFd fd_;
    bool ok_ = false;
};

class Station {
  public:
    explicit Station(const pointing::SiteValues& site = sim_site()) {
        dir_.write("mx8kcfg.tab", "-1,\"1\",\"9600\",\"49\",\"0100\"\r\n");
        dir_.write("mx8k.site", pointing::format_site_file(site, "a test station"));
    }

    std::string path(const std::string& name) const { return dir_.file(name); }

    // The simulator at a high rate, on a pseudo-terminal linked from com1 in the directory.
    void start_sim(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--link", path("com1"), "--rate", "20000", "--baud", "9600"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<sim::testing::SimProcess>(MX8KSIM_PATH, args);
        sim->read_line();  // the device's path: it is there
    }
    // The simulator on a TCP line of 127.0.0.1 instead, as a serial-to-network server serves
    // a controller; returns its port.
    int start_sim_tcp(int baud = 9600, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--tcp", "0",      "--rate",
                                      "20000", "--baud", std::to_string(baud)};
        args.insert(args.end(), extra.begin(), extra.end());
        sim = std::make_unique<sim::testing::SimProcess>(MX8KSIM_PATH, args);
        const std::string address = sim->read_line();  // 127.0.0.1:PORT
        const auto colon = address.rfind(':');
        return colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
    }
    void stop_sim() {
        if (!sim) return;
        sim->close_stdin();  // the end of its input ends it
        sim->wait_exit();
        sim.reset();
    }

    // The daemon in the directory, listening on ports the system chooses; port is the
    // rotator port, frame_port the frame port (0 when it is off).
    void start_daemon(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--listen", "127.0.0.1:0", "--frame-port", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        host::testing::ChildOptions o(host::testing::Stream::null, host::testing::Stream::pipe,
                                      host::testing::Stream::pipe);
        o.env = {"MX8K_COM1=" + (line.empty() ? path("com1") : line),
                 "MX8K_COM2=" + path("com2-absent")};
        o.dir = dir_.path().string();
        daemon = std::make_unique<host::testing::ChildProcess>(MX8KROTD_PATH, args, o);
        const std::string mark = "listening on 127.0.0.1:";
        if (!daemon->err().wait_for_text(mark, 5000)) return;
        const std::string& log = daemon->err().text();
        port = std::stoi(log.substr(log.find(mark) + mark.size()));
        const std::string frames = "controller frames on 127.0.0.1:";
        if (std::find(extra.begin(), extra.end(), "off") == extra.end() &&
            daemon->err().wait_for_text(frames, 5000)) {
            const std::string& now = daemon->err().text();
            frame_port = std::stoi(now.substr(now.find(frames) + frames.size()));
        }
        // The first poll has been answered when a position is there.
        for (int i = 0; i < 50; ++i) {
            TcpClient c(port);
            if (c.ok() && !c.ask("p\n").starts_with("RPRT")) break;
            sleep_ms(100);
        }
    }
    // Everything the daemon has logged so far.
    std::string log() {
        daemon->err().read_for(100);
        return daemon->err().text();
    }

    std::unique_ptr<sim::testing::SimProcess> sim;
    std::unique_ptr<host::testing::ChildProcess> daemon;
    // The daemon's MX8K_COM1: the simulator's link in the directory unless a test names
    // another line.
    std::string line;
    int port = 0;
    int frame_port = 0;

  private:
    host::testing::TempDir dir_{"mx8krotd-test"};
};

// Hamlib's rotctl on its network rotator (model 2): what it prints, and its exit status.
struct RotctlRun {
    int status = -1;
    std::string out;
};

inline std::string rotctl_path() {
    for (const char* p : {"/usr/bin/rotctl", "/usr/local/bin/rotctl"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

inline RotctlRun rotctl(int port, std::vector<std::string> command) {
    std::vector<std::string> args{"-m", "2", "-r", "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), command.begin(), command.end());
    host::testing::ChildProcess p(
        rotctl_path(), args,
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::pipe});
    const auto end = p.wait_end(10000);
    return {end.exit_code(), p.out().text()};
}

}  // namespace rotd::testing
