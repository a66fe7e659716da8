#include "rotd/rotator_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "host/core/clock.h"
#include "host/testing/loopback_client.h"
#include "support/fake_rotator.h"

namespace rotd {
namespace {

using testing::FakeRotator;

// The daemon's side, served by a pump in a thread of its own; the test talks to it only
// through sockets, and looks at the rotator and the log once the thread has stopped (the log
// also while it runs, under its lock).
class ServerRig {
  public:
    explicit ServerRig(bool read_only = false, std::size_t output_limit = 4096)
        : log_([this](std::string_view l) {
              std::lock_guard lock(mutex_);
              lines_.emplace_back(l);
          }),
          server_(pump_, rotator, read_only, log_, output_limit) {
        const host::Result<void> e = server_.listen({"127.0.0.1", 0});
        if (!e) throw std::runtime_error(e.reason());
        port = server_.port();
        thread_ = std::thread([this] {
            while (!stop_) pump_.wait(clock_.now_us() + 20 * host::us_per_ms);
        });
    }
    ~ServerRig() { stop(); }

    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool logged(const std::string& part) {
        std::lock_guard lock(mutex_);
        for (const std::string& l : lines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    // Waits (at most 5 s) for a log line.
    bool wait_for_log(const std::string& part) {
        for (int i = 0; i < 500; ++i) {
            if (logged(part)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    FakeRotator rotator;
    int port = 0;

  private:
    host::SteadyClock clock_;
    host::PollPump pump_{clock_};
    std::mutex mutex_;
    std::vector<std::string> lines_;
    EventLog log_;
    RotatorServer server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

using Client = host::testing::LoopbackClient;

const std::string position = "180.00\n45.00\n";

TEST(RotatorServer, ManyClientsAtOnceEachGetTheirOwnAnswers) {
    ServerRig rig;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 40; ++i) {
        clients.push_back(std::make_unique<Client>(rig.port));
        ASSERT_TRUE(clients.back()->connected());
    }
    // Every client sends half a line first; the other halves follow in reverse order.
    for (auto& c : clients) ASSERT_TRUE(c->send("+"));
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) ASSERT_TRUE((*it)->send("p\n"));
    const std::string extended = "get_pos:\nAzimuth: 180.00\nElevation: 45.00\nRPRT 0\n";
    for (auto& c : clients) EXPECT_EQ(c->read(extended.size()), extended);
    for (std::size_t i = 0; i < clients.size(); i += 3) {
        ASSERT_TRUE(clients[i]->send("p\n"));
        EXPECT_EQ(clients[i]->read(position.size()), position);
    }
    EXPECT_TRUE(rig.logged("40 clients"));
    ASSERT_TRUE(clients[0]->send("q\n"));
    EXPECT_TRUE(clients[0]->closed_by_peer());
    EXPECT_TRUE(rig.wait_for_log("gone (quit), 39 clients"));
}

TEST(RotatorServer, AClientThatDoesNotReadIsCutOffWhileTheOthersGoOn) {
    ServerRig rig;
    Client reader(rig.port);
    Client hog(rig.port, {.receive_buffer = 4096});
    ASSERT_TRUE(reader.connected() && hog.connected());
    // The hog asks and asks and reads nothing; its sends fail once it has been cut off.
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += "p\n";
    bool cut_off = false;
    for (int round = 0; round < 2000 && !cut_off; ++round) {
        if (!hog.send(burst)) cut_off = true;
        if (round % 50 == 0) {
            ASSERT_TRUE(reader.send("p\n"));
            EXPECT_EQ(reader.read(position.size()), position) << "round " << round;
        }
        if (rig.logged("cut off")) cut_off = true;
    }
    EXPECT_TRUE(cut_off);
    EXPECT_TRUE(rig.wait_for_log("cut off: more than 4096 bytes of replies wait unread"));
    ASSERT_TRUE(reader.send("p\n"));
    EXPECT_EQ(reader.read(position.size()), position);
}

TEST(RotatorServer, GarbageNeverStopsItAndOnlyWellFormedCommandsAct) {
    ServerRig rig;
    {
        Client noisy(rig.port);
        ASSERT_TRUE(noisy.connected());
        std::minstd_rand random(14);
        std::string noise(200000, '\0');
        for (char& c : noise) c = static_cast<char>(random() & 0xFF);
        noisy.send(noise);
    }
    Client after(rig.port);
    ASSERT_TRUE(after.connected());
    ASSERT_TRUE(after.send("\np\n"));
    // Whatever the noise left unfinished ends at the first line feed.
    std::string got = after.read(position.size());
    EXPECT_EQ(got, position);
    rig.stop();
    for (const std::string& call : rig.rotator.calls) {
        const bool known = call == "stop" || call == "park" || call.starts_with("set ") ||
                           call.starts_with("move ") || call.starts_with("reset ") ||
                           call.starts_with("gone ");
        EXPECT_TRUE(known) << call;
    }
}

// A hand move is its client's: the rotator hears whose it is, and when that client goes.
TEST(RotatorServer, TheRotatorHearsWhoseHandMoveItIsAndWhenItsClientGoes) {
    ServerRig rig;
    {
        Client tracker(rig.port);
        Client other(rig.port);
        ASSERT_TRUE(tracker.connected() && other.connected());
        ASSERT_TRUE(tracker.send("M 16 50\n"));
        EXPECT_EQ(tracker.read(7), "RPRT 0\n");
        ASSERT_TRUE(other.send("M 2 50\n"));
        EXPECT_EQ(other.read(7), "RPRT 0\n");
        ASSERT_TRUE(tracker.send("M 16 50\n"));
        EXPECT_EQ(tracker.read(7), "RPRT 0\n");
    }  // both gone without a word, as a tracker that crashed
    ASSERT_TRUE(rig.wait_for_log("gone (closed by the peer), 0 clients"));
    rig.stop();
    const auto& from = rig.rotator.move_from;
    ASSERT_EQ(from.size(), 3u);
    EXPECT_NE(from[0], no_client);
    EXPECT_NE(from[0], from[1]) << "each client its own";
    EXPECT_EQ(from[0], from[2]);
    const auto& calls = rig.rotator.calls;
    for (const ClientId who : {from[0], from[1]})
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "gone " + std::to_string(who)), 1) << who;
}

TEST(RotatorServer, ListensOnlyWhereItIsTold) {
    FakeRotator rot;
    host::SteadyClock clock;
    host::PollPump pump(clock);
    EventLog log([](std::string_view) {});
    RotatorServer server(pump, rot, false, log);
    const host::Result<void> e = server.listen({"192.0.2.1", 0});  // an address this machine lacks
    EXPECT_FALSE(e);
    EXPECT_NE(e.reason().find("cannot listen on 192.0.2.1:0"), std::string::npos) << e.reason();
}

}  // namespace
}  // namespace rotd
