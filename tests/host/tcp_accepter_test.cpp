#include "host/net/tcp_accepter.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/clock.h"
#include "host/testing/loopback_client.h"

namespace host {
namespace {

using testing::LoopbackClient;

// An accepter on a free loopback port, and what its hooks were told.
struct Rig {
    explicit Rig(std::size_t most, const std::string& host = "127.0.0.1") : accepter(pump, most) {
        error = accepter.listen({host, 0});
        accepter.on_accept([this](TcpConnection& c) {
            accepted.push_back(c.peer());
            c.on_received([this, &c](std::string_view b) {
                got += b;
                if (b.find('q') != std::string_view::npos) {
                    c.close("asked to go");
                    after_close = c.peer();  // the connection is still there
                }
                if (c.is_open()) c.send(std::string("echo:") + std::string(b));
            });
        });
        accepter.on_close([this](TcpConnection& c, const std::string& why) {
            closed.push_back(c.peer() + " " + why);
        });
    }
    bool wait(auto done) { return pump.wait_until(done, clock.now_us() + 5 * us_per_s); }
    // Sends one byte and reads its echo: the client blocks, so the server is served between.
    std::string ask(LoopbackClient& c, char byte) {
        const std::size_t before = got.size();
        if (!c.send(std::string(1, byte)) || !wait([&] { return got.size() > before; })) return {};
        return c.read(6);
    }

    SteadyClock clock;
    PollPump pump{clock};
    TcpAccepter accepter;
    Result<void> error;
    std::vector<std::string> accepted, closed;
    std::string got, after_close;
};

// At the limit a client is turned away, unless the hook for a full server makes room; the
// hook is asked only when the server is full.
TEST(TcpAccepter, TurnsAwayAtTheLimitUnlessTheHookMakesRoom) {
    for (const bool make_room : {false, true}) {
        SCOPED_TRACE(make_room ? "the hook closes the oldest" : "the hook does nothing");
        Rig rig(2);
        ASSERT_TRUE(rig.error) << rig.error.reason();
        std::vector<std::string> full;
        rig.accepter.on_full([&](const std::string& peer) {
            full.push_back(peer);
            if (make_room) rig.accepter.open_connections().front()->close("taken over");
        });
        LoopbackClient a(rig.accepter.port()), b(rig.accepter.port());
        ASSERT_TRUE(rig.wait([&] { return rig.accepter.connections() == 2; }));
        EXPECT_TRUE(full.empty());

        LoopbackClient c(rig.accepter.port());
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(rig.wait([&] { return !full.empty(); }));
        rig.pump.poll_now();
        EXPECT_EQ(rig.accepter.connections(), 2u);
        EXPECT_EQ(rig.accepted.size(), make_room ? 3u : 2u);
        if (make_room) {
            EXPECT_TRUE(a.closed_by_peer()) << "the oldest made room";
            EXPECT_EQ(rig.ask(c, 'x'), "echo:x");
            ASSERT_EQ(rig.closed.size(), 1u);
            EXPECT_EQ(rig.closed[0], rig.accepted[0] + " taken over");
        } else {
            EXPECT_TRUE(c.closed_by_peer()) << "the newcomer is turned away";
            EXPECT_EQ(rig.ask(a, 'y'), "echo:y") << "the ones in stay";
            EXPECT_TRUE(rig.closed.empty()) << "a client turned away was never accepted";
        }
    }
}

// A connection closed from inside its own input callback is still whole while the callback
// runs (it reads its peer's name afterwards), is let go afterwards by the pump, and frees its
// place under the limit.
TEST(TcpAccepter, AConnectionClosedInItsOwnCallbackIsLetGoLater) {
    Rig rig(1);
    ASSERT_TRUE(rig.error) << rig.error.reason();
    LoopbackClient a(rig.accepter.port());
    ASSERT_TRUE(rig.wait([&] { return rig.accepter.connections() == 1; }));
    ASSERT_TRUE(a.send("q"));
    ASSERT_TRUE(rig.wait([&] { return !rig.closed.empty(); }));
    EXPECT_EQ(rig.closed[0], rig.accepted[0] + " asked to go");
    EXPECT_EQ(rig.accepter.connections(), 0u);
    EXPECT_EQ(rig.after_close, rig.accepted[0]);
    EXPECT_EQ(rig.accepter.due_us(), std::nullopt) << "let go by the pump since";
    EXPECT_TRUE(a.closed_by_peer());

    LoopbackClient b(rig.accepter.port());
    ASSERT_TRUE(rig.wait([&] { return rig.accepted.size() == 2; })) << "its place is free";
    EXPECT_EQ(rig.ask(b, 'z'), "echo:z");
}

// A client that goes in the middle of what it sends (reset, with its bytes unread) is told as
// closed, and the others go on.
TEST(TcpAccepter, APeerGoneMidReadLeavesTheOthers) {
    Rig rig(4);
    ASSERT_TRUE(rig.error) << rig.error.reason();
    auto gone = std::make_unique<LoopbackClient>(rig.accepter.port());
    LoopbackClient stays(rig.accepter.port());
    ASSERT_TRUE(rig.wait([&] { return rig.accepter.connections() == 2; }));
    ASSERT_TRUE(gone->send("par"));
    ASSERT_TRUE(rig.wait([&] { return rig.got == "par"; }));
    const linger reset{1, 0};  // closing sends a reset, not a polite end
    ::setsockopt(gone->fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    gone.reset();
    ASSERT_TRUE(rig.wait([&] { return !rig.closed.empty(); }));
    EXPECT_EQ(rig.accepter.connections(), 1u);
    EXPECT_NE(rig.closed[0].find(rig.accepted[0]), std::string::npos) << rig.closed[0];
    EXPECT_EQ(rig.ask(stays, 's'), "echo:s");
}

// The accepter listens on the IPv6 loopback address and names its peers with brackets.
TEST(TcpAccepter, ServesTheIpv6Loopback) {
    Rig rig(1, "::1");
    if (!rig.error) GTEST_SKIP() << "no IPv6 loopback here: " << rig.error.reason();
    EXPECT_EQ(rig.accepter.address(), "[::1]:" + std::to_string(rig.accepter.port()));
    LoopbackClient c(rig.accepter.port(), {.family = AF_INET6});
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(rig.ask(c, '6'), "echo:6");
    ASSERT_EQ(rig.accepted.size(), 1u);
    EXPECT_TRUE(rig.accepted[0].starts_with("[::1]:")) << rig.accepted[0];
}

}  // namespace
}  // namespace host
