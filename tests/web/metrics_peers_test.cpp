// /metrics as Prometheus takes it: promtool finds nothing wrong in the text, and a real
// Prometheus on loopback, with a scrape configuration of the test's own, scrapes the daemon
// and holds the position rotctl's p gives.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "tests/rotd/station.h"
#include "tests/web/http_client.h"

namespace rotd {
namespace {

using nlohmann::json;
using testing::sleep_ms;
using testing::Station;
using web_testing::http;
using web_testing::HttpAnswer;

// The first directory that holds an executable of that name wins; an empty result makes the test
// skip itself.
std::string program(const char* name) {
    for (const std::string dir : {"/usr/bin/", "/usr/local/bin/"})
        if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
    return {};
}

struct MetricsStation {
    Station st;
    int http_port = 0;
    // The daemon picks its own port (0 in the argument) and names it in its log, so the number is
    // read from just after the mark; stoi stops at the first character that is no digit. Without
    // the line within 5 s http_port stays 0, which the tests check first, showing the log.
    MetricsStation() {
        st.start_sim();
        st.start_daemon({"--http", "127.0.0.1:0"});
        const std::string mark = "web page at http://127.0.0.1:";
        if (st.daemon->err().wait_for_text(mark, 5000)) {
            const std::string& log = st.daemon->err().text();
            http_port = std::stoi(log.substr(log.find(mark) + mark.size()));
        }
    }
    HttpAnswer metrics() {
        return http(http_port, "GET", "/metrics", web_testing::host_line(http_port));
    }
    double p_azimuth() {
        host::testing::LoopbackClient c(st.port);
        return std::atof(c.ask("p\n", "\n").c_str());
    }
};

TEST(MetricsPeers, PromtoolFindsNothingWrong) {
    const std::string promtool = program("promtool");
    if (promtool.empty()) GTEST_SKIP() << "promtool is not installed (Debian: prometheus)";
    MetricsStation m;
    ASSERT_NE(m.http_port, 0) << m.st.log();
    const HttpAnswer a = m.metrics();
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.header("Content-Type").starts_with("text/plain; version=0.0.4"));
    // The space after a bare name keeps a longer name with the same beginning from matching.
    for (const char* name :
         {"mx8k_azimuth_degrees ", "mx8k_azimuth_counts ", "mx8k_controller_up 1",
          "mx8k_exchanges_total{outcome=\"status\"}", "mx8k_moves_started_total ",
          "mx8k_moves_ended_total{reason=", "mx8k_move_duration_seconds_bucket{le=\"+Inf\"}",
          "mx8k_clients{port=\"rotator\"}"})
        EXPECT_NE(a.body.find(name), std::string::npos) << name;
    host::testing::ChildProcess check(
        promtool, {"check", "metrics"},
        {host::testing::Stream::pipe, host::testing::Stream::pipe, host::testing::Stream::pipe});
    check.write_input(a.body);
    // promtool reads its input to the end before it judges the text, so without this it would wait
    // for more until the time runs out.
    check.close_input();
    const auto end = check.wait_end(20000);
    EXPECT_EQ(end.exit_code(), 0) << check.out().text() << check.err().text();
    EXPECT_EQ(check.out().text() + check.err().text(), "");  // not even a lint warning
}

// Binding to port 0 makes the system choose a port and getsockname tells which. The descriptor
// closes on return, which frees the port for Prometheus to listen on. 0 means that a call failed.
int free_port() {
    host::UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return 0;
    return ntohs(a.sin_port);
}

TEST(MetricsPeers, APrometheusScrapesTheDaemon) {
    const std::string prometheus = program("prometheus");
    if (prometheus.empty()) GTEST_SKIP() << "prometheus is not installed (Debian: prometheus)";
    MetricsStation m;
    ASSERT_NE(m.http_port, 0) << m.st.log();
    host::testing::TempDir dir("mx8k-prometheus");
    // Only the address is given, as Prometheus asks for /metrics over http by default. The job
    // name is what the query for up selects by, and the interval of 1 s brings the first sample
    // soon.
    dir.write("prometheus.yml",
              "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
              "scrape_configs:\n  - job_name: dish\n    static_configs:\n"
              "      - targets: ['127.0.0.1:" +
                  std::to_string(m.http_port) + "']\n");
    const int port = free_port();
    ASSERT_NE(port, 0);
    host::testing::ChildProcess prom(
        prometheus,
        {"--config.file=" + dir.file("prometheus.yml"), "--storage.tsdb.path=" + dir.file("data"),
         "--web.listen-address=127.0.0.1:" + std::to_string(port)},
        {host::testing::Stream::null, host::testing::Stream::pipe, host::testing::Stream::pipe});
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    // Gives the first series' value, which Prometheus sends as a string after the time: [time,
    // "1"]. The result is null while there is no 200 answer, no valid JSON (parse is told not to
    // throw) or no sample yet, so the callers can simply ask again. q must already be
    // percent-encoded.
    auto query = [&](const std::string& q) -> json {
        const HttpAnswer a = http(port, "GET", "/api/v1/query?query=" + q, host);
        if (a.status != 200) return {};
        const json j = json::parse(a.body, nullptr, false);
        if (j.is_discarded() || j["data"]["result"].empty()) return {};
        return j["data"]["result"][0]["value"][1];
    };
    json up;
    // up is "0" after a failed scrape and "1" after a good one, so the loop goes on past a first
    // failure as well as past no sample.
    for (int i = 0; i < 300 && (up.is_null() || up != "1"); ++i) {  // at most 30 s
        sleep_ms(100);
        up = query("up%7Bjob%3D%22dish%22%7D");
    }
    ASSERT_EQ(up, "1") << prom.err().text();
    json az;
    for (int i = 0; i < 50 && az.is_null(); ++i, sleep_ms(100)) az = query("mx8k_azimuth_degrees");
    ASSERT_TRUE(az.is_string());
    // No move was ordered, so a sample taken a little earlier can still be held against p now.
    EXPECT_NEAR(std::atof(az.get<std::string>().c_str()), m.p_azimuth(), 0.006);
    // Prometheus should be gone before dir is, since its database lies in there.
    prom.signal(SIGTERM);
    prom.wait_end(10000);
}

}  // namespace
}  // namespace rotd
