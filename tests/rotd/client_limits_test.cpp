// The rotator port at its limits: with the most clients connected a newcomer is served and the
// client idle longest is closed; with an idle time-out, a silent client goes after it. The
// time is a FakeClock; the sockets are real (loopback), served from the test's own thread.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/loopback_client.h"
#include "host/testing/stepping_pump.h"
#include "rotd/client_limit.h"
#include "rotd/rotator_server.h"
#include "support/fake_rotator.h"

namespace rotd {
namespace {

using Client = host::testing::LoopbackClient;

const std::string position = "180.00\n45.00\n";

class LimitsRig {
  public:
    explicit LimitsRig(ClientLimits limits)
        : log_([this](std::string_view l) { lines.emplace_back(l); }),
          server_(pump, rotator, false, log_, host::TcpConnection::default_output_limit, limits) {
        const host::Result<void> e = server_.listen({"127.0.0.1", 0});
        if (!e) throw std::runtime_error(e.reason());
        port = server_.port();
    }
    // Serves the sockets, without moving the clock, until `done` holds (2 s at most).
    template <class Done>
    bool serve_until(Done done) {
        for (int i = 0; i < 2000; ++i) {
            pump.poll_now();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The client's command answered: served until its answer is there to read.
    std::string ask(Client& c, std::string_view line, std::size_t size) {
        if (!c.send(line)) return {};
        serve_until([&] {
            char b;
            return ::recv(c.fd(), &b, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
        });
        return c.read(size);
    }
    bool logged(const std::string& part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::size_t clients() const { return server_.clients(); }

    host::FakeClock clock{0};
    host::testing::SteppingPump pump{clock};
    testing::FakeRotator rotator;
    std::vector<std::string> lines;
    int port = 0;

  private:
    EventLog log_;
    RotatorServer server_;
};

TEST(RotatorClientLimit, FollowsTheOpenFileLimit) {
    EXPECT_EQ(clients_for_open_files(1024), 1024 - reserved_files);
    EXPECT_EQ(clients_for_open_files(65536), 65536 - reserved_files);
    EXPECT_EQ(clients_for_open_files(reserved_files), 1U);  // never none
    EXPECT_GE(raise_open_file_limit(), 1024U / 2);
}

TEST(RotatorClientLimit, ANewcomerIsServedAndTheLongestIdleGoes) {
    LimitsRig rig(ClientLimits{2, std::nullopt});
    Client a(rig.port);
    Client b(rig.port);
    ASSERT_TRUE(rig.serve_until([&] { return rig.clients() == 2; }));
    // b speaks later than a, then a speaks again: b has been idle longest.
    rig.clock.advance_us(1000 * host::us_per_ms);
    EXPECT_EQ(rig.ask(b, "p\n", position.size()), position);
    rig.clock.advance_us(1000 * host::us_per_ms);
    EXPECT_EQ(rig.ask(a, "p\n", position.size()), position);
    rig.clock.advance_us(5000 * host::us_per_ms);

    Client c(rig.port);
    ASSERT_TRUE(rig.serve_until([&] { return rig.logged("closed to make room"); }));
    EXPECT_TRUE(b.closed_by_peer());
    EXPECT_EQ(rig.ask(c, "p\n", position.size()), position);
    EXPECT_EQ(rig.ask(a, "p\n", position.size()), position);
    EXPECT_EQ(rig.clients(), 2U);
    EXPECT_TRUE(rig.logged("it was idle longest (6 s)"));
}

TEST(RotatorClientLimit, ASilentClientIsClosedAfterTheIdleTimeOut) {
    LimitsRig rig(ClientLimits{10, 30 * host::us_per_s});
    Client a(rig.port);
    Client b(rig.port);
    ASSERT_TRUE(rig.serve_until([&] { return rig.clients() == 2; }));
    rig.clock.set_us(20 * host::us_per_s);
    EXPECT_EQ(rig.ask(a, "p\n", position.size()), position);

    rig.pump.sleep_until(31 * host::us_per_s);  // b's 30 s are up, a's are not
    EXPECT_TRUE(rig.logged("gone (idle for 30 s)"));
    EXPECT_TRUE(b.closed_by_peer());
    EXPECT_EQ(rig.clients(), 1U);
    EXPECT_EQ(rig.ask(a, "p\n", position.size()), position);

    rig.pump.sleep_until(62 * host::us_per_s);  // 30 s after a's last command
    EXPECT_EQ(rig.clients(), 0U);
    EXPECT_TRUE(a.closed_by_peer());
}

TEST(RotatorClientLimit, WithoutATimeOutAnIdleClientStays) {
    LimitsRig rig(ClientLimits{10, std::nullopt});
    Client a(rig.port);
    ASSERT_TRUE(rig.serve_until([&] { return rig.clients() == 1; }));
    rig.pump.sleep_until(7 * 24 * 3600 * host::us_per_s);
    EXPECT_EQ(rig.clients(), 1U);
    EXPECT_EQ(rig.ask(a, "p\n", position.size()), position);
}

}  // namespace
}  // namespace rotd
