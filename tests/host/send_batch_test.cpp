#include "host/net/send_batch.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/clock.h"
#include "host/net/tcp_accepter.h"
#include "host/testing/loopback_client.h"

namespace host {
namespace {

using testing::LoopbackClient;

// An accepter whose connections answer each byte with a line naming the client's port, queued
// in a batch as the rotator port does; an 'x' closes the connection after queueing its answer.
struct Rig {
    Rig(unsigned helpers, std::size_t parallel_from)
        : batch(pump, helpers, parallel_from), accepter(pump, 1000) {
        error = accepter.listen({"127.0.0.1", 0});
        accepter.on_accept([this](TcpConnection& c) {
            c.on_received([this, &c](std::string_view b) {
                for (const char ch : b) {
                    const bool first = c.pending_output() == 0;
                    c.queue(c.peer().substr(c.peer().rfind(':') + 1) + ":" + ch + "\n");
                    if (first && c.is_open() && c.pending_output() > 0) batch.add(c);
                    if (ch == 'x') c.close("asked to go");  // writes what waits, then closes
                    ++served;
                }
            });
        });
        accepter.on_close([this](TcpConnection& c, const std::string&) { batch.forget(c); });
    }
    bool wait(auto done) { return pump.wait_until(done, clock.now_us() + 5 * us_per_s); }

    SteadyClock clock;
    PollPump pump{clock};
    SendBatch batch;
    TcpAccepter accepter;
    Result<void> error;
    int served = 0;
};

std::string own_port(const LoopbackClient& c) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    ::getsockname(c.fd(), reinterpret_cast<sockaddr*>(&a), &len);
    return std::to_string(ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port));
}

// Every client gets its own answers, whole and in order, whether the batch is written by the
// pump's thread alone or with helpers; nothing is written before the batch is.
TEST(SendBatch, EachClientGetsItsOwnAnswersInOrder) {
    struct Case {
        unsigned helpers;
        std::size_t parallel_from;
        bool parallel;
    };
    const Case cases[] = {{0, 16, false}, {3, 16, true}, {3, 1000, false}, {1, 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE("helpers " + std::to_string(k.helpers) + ", in parallel from " +
                     std::to_string(k.parallel_from));
        Rig rig(k.helpers, k.parallel_from);
        ASSERT_TRUE(rig.error) << rig.error.reason();
        std::vector<std::unique_ptr<LoopbackClient>> cs;
        for (int i = 0; i < 40; ++i) {
            cs.push_back(std::make_unique<LoopbackClient>(rig.accepter.port()));
            ASSERT_TRUE(cs.back()->connected());
        }
        ASSERT_TRUE(rig.wait([&] { return rig.accepter.connections() == 40; }));
        for (auto& c : cs) ASSERT_TRUE(c->send("abc"));
        // Served, and the answers held for the batch until the pump has handed out the wake.
        ASSERT_TRUE(rig.wait([&] { return rig.served == 120 && rig.batch.waiting() == 0; }));
        for (auto& c : cs) {
            const std::string me = own_port(*c);
            EXPECT_EQ(c->read_lines(3), me + ":a\n" + me + ":b\n" + me + ":c\n");
        }
        EXPECT_EQ(rig.batch.parallel_batches() > 0, k.parallel);
    }
}

// A connection that closes while its answer waits in the batch is written before it closes,
// and is gone from the batch; the others are written as before.
TEST(SendBatch, AConnectionClosedWhileItsAnswerWaitsIsLeftOut) {
    Rig rig(2, 1);
    ASSERT_TRUE(rig.error) << rig.error.reason();
    LoopbackClient stays(rig.accepter.port()), goes(rig.accepter.port());
    ASSERT_TRUE(rig.wait([&] { return rig.accepter.connections() == 2; }));
    ASSERT_TRUE(stays.send("a"));
    ASSERT_TRUE(goes.send("ax"));
    ASSERT_TRUE(rig.wait([&] { return rig.served == 3 && rig.batch.waiting() == 0; }));
    const std::string g = own_port(goes), s = own_port(stays);
    EXPECT_EQ(goes.read_lines(2), g + ":a\n" + g + ":x\n");
    EXPECT_TRUE(goes.closed_by_peer());
    EXPECT_EQ(stays.read_lines(1), s + ":a\n");
    EXPECT_EQ(rig.accepter.connections(), 1u);
}

// Queued output is not waited to drain (no wait for room) until it was tried; what the
// socket does not take then waits for room, and a peer that never reads is cut off at the
// limit as with send().
TEST(TcpConnection, QueuedOutputWaitsForTheBatchThenForRoom) {
    SteadyClock clock;
    PollPump pump(clock);
    TcpAccepter accepter(pump, 4, 8192);
    ASSERT_TRUE(accepter.listen({"127.0.0.1", 0}));
    TcpConnection* conn = nullptr;
    std::string why;
    accepter.on_accept([&](TcpConnection& c) { conn = &c; });
    accepter.on_close([&](TcpConnection&, const std::string& w) { why = w; });
    LoopbackClient client(accepter.port(), {.receive_buffer = 4096});
    ASSERT_TRUE(pump.wait_until([&] { return conn != nullptr; }, clock.now_us() + 5 * us_per_s));

    conn->queue("hello\n");
    EXPECT_EQ(conn->pending_output(), 6u);
    EXPECT_EQ(conn->poll_events() & POLLOUT, 0);
    conn->flush_queued();
    EXPECT_EQ(conn->pending_output(), 0u);
    EXPECT_EQ(client.read_line(), "hello\n");

    for (int i = 0; i < 1000 && conn->is_open(); ++i) {
        conn->queue(std::string(1000, 'b'));
        if (conn->is_open()) conn->flush_queued();
        if (conn->is_open() && conn->pending_output() > 0) {
            EXPECT_NE(conn->poll_events() & POLLOUT, 0);  // waits for room now
        }
    }
    EXPECT_FALSE(conn->is_open());
    EXPECT_EQ(why, "cut off: more than 8192 bytes of replies wait unread");
}

}  // namespace
}  // namespace host
