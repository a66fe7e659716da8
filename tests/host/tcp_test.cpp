#include <gtest/gtest.h>

#include "host/core/clock.h"
#include "host/net/tcp_connection.h"
#include "host/net/tcp_listener.h"
#include "host/testing/loopback_client.h"

namespace host {
namespace {

TEST(HostPort, ReadsTheFormsOfAnAddress) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:4533", true, "127.0.0.1", 4533},
        {"[::1]:4533", true, "::1", 4533},
        {"localhost:0", true, "localhost", 0},
        {"0.0.0.0:65535", true, "0.0.0.0", 65535},  // every address: only when a user names it
        {"::1:4533", false, "", 0},                 // IPv6 without brackets
        {"127.0.0.1", false, "", 0},
        {":4533", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:45x", false, "", 0},
        {"[::1]4533", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto hp = parse_host_port(c.text);
        ASSERT_EQ(hp.has_value(), c.ok);
        if (!hp) continue;
        EXPECT_EQ(hp->host, c.host);
        EXPECT_EQ(hp->port, c.port);
    }
}

// Nothing listens on every address by leaving the host out.
TEST(TcpListener, AnEmptyHostIsRefusedNotTakenAsEveryAddress) {
    const Result<std::unique_ptr<TcpListener>> listener = TcpListener::listen({"", 0});
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.reason(), "cannot listen on :0: no address named");
}

// A listener on a free port hands over a connection; what the connection cannot write at once
// waits for the socket, and a peer that never reads is cut off at the output limit.
TEST(TcpConnection, WritesWhatWaitsAndCutsOffAPeerThatDoesNotRead) {
    SteadyClock clock;
    PollPump pump(clock);
    Result<std::unique_ptr<TcpListener>> listening = TcpListener::listen({"127.0.0.1", 0});
    ASSERT_TRUE(listening) << listening.reason();
    std::unique_ptr<TcpListener> listener = *std::move(listening);
    ASSERT_GT(listener->port(), 0);
    EXPECT_EQ(listener->address(), "127.0.0.1:" + std::to_string(listener->port()));
    SourceRegistration reg(pump, *listener);
    std::unique_ptr<TcpConnection> conn;
    std::string why;
    listener->on_accept([&](UniqueFd fd, std::string peer) {
        conn = std::make_unique<TcpConnection>(std::move(fd), peer, 8192);
        conn->on_closed([&](const std::string& w) { why = w; });
    });

    testing::LoopbackClient client(listener->port(), {.receive_buffer = 4096});
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(pump.wait_until([&] { return conn != nullptr; }, clock.now_us() + 5 * us_per_s));
    SourceRegistration conn_reg(pump, *conn);

    conn->send(std::string(1000, 'a'));  // taken at once
    EXPECT_EQ(conn->pending_output(), 0u);
    for (int i = 0; i < 1000 && conn->is_open(); ++i) conn->send(std::string(1000, 'b'));
    EXPECT_FALSE(conn->is_open());
    EXPECT_EQ(why, "cut off: more than 8192 bytes of replies wait unread");
}

// A peer that shuts its sending side: without a handler for it the connection ends; with one it
// stays open for the replies, and reading stops (no busy loop on the end of the input).
TEST(TcpConnection, APeerThatHalfClosesIsStillWrittenToWhenTheOwnerAsks) {
    for (const bool handled : {false, true}) {
        SCOPED_TRACE(handled ? "handled" : "not handled");
        SteadyClock clock;
        PollPump pump(clock);
        Result<std::unique_ptr<TcpListener>> listening = TcpListener::listen({"127.0.0.1", 0});
        ASSERT_TRUE(listening) << listening.reason();
        std::unique_ptr<TcpListener> listener = *std::move(listening);
        SourceRegistration reg(pump, *listener);
        std::unique_ptr<TcpConnection> conn;
        std::string got, why;
        int ended = 0;
        listener->on_accept([&](UniqueFd fd, std::string peer) {
            conn = std::make_unique<TcpConnection>(std::move(fd), peer);
            conn->on_received([&](std::string_view b) { got += b; });
            conn->on_closed([&](const std::string& w) { why = w; });
            if (handled) conn->on_input_ended([&] { ++ended; });
        });
        testing::LoopbackClient client(listener->port());
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(
            pump.wait_until([&] { return conn != nullptr; }, clock.now_us() + 5 * us_per_s));
        SourceRegistration conn_reg(pump, *conn);

        ASSERT_TRUE(client.send("ask"));
        client.shut_write();
        ASSERT_TRUE(pump.wait_until([&] { return ended > 0 || !why.empty(); },
                                    clock.now_us() + 5 * us_per_s));
        EXPECT_EQ(got, "ask");
        if (!handled) {
            EXPECT_FALSE(conn->is_open());
            EXPECT_EQ(why, "closed by the peer");
            continue;
        }
        EXPECT_TRUE(conn->is_open() && conn->input_ended());
        pump.wait_until([] { return false; }, clock.now_us() + 50 * us_per_ms);
        EXPECT_EQ(ended, 1) << "told once";
        conn->send("answer");
        conn->close("answered");
        EXPECT_EQ(client.read_some(16), "answer");
        EXPECT_EQ(client.read_some(16), "");
        EXPECT_TRUE(client.ended()) << "then the end";
        EXPECT_EQ(why, "answered");
    }
}

}  // namespace
}  // namespace host
