// host::HttpServer on a loopback socket, driven from the test's own pump with the time on a
// FakeClock: the bounds of a server that faces browsers, each shown by the client it stops.
#include "host/net/http_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "host/core/event_pump.h"
#include "host/testing/loopback_client.h"

namespace host {
namespace {

using host::testing::LoopbackClient;

// A client that never blocks: what came so far, and whether the server closed.
struct RawClient {
    // The tests run the server's pump on their own thread, so a recv that blocked here would wait
    // for bytes that only this thread can make the server send.
    explicit RawClient(int port, int receive_buffer = 0)
        : c(port, {.receive_buffer = receive_buffer}) {
        ::fcntl(c.fd(), F_SETFL, ::fcntl(c.fd(), F_GETFL) | O_NONBLOCK);
    }
    // The whole string has to go in one send. MSG_NOSIGNAL makes a write to a connection the
    // server has closed an error to report, not a SIGPIPE that ends the test program.
    void send(const std::string& s) {
        ASSERT_EQ(::send(c.fd(), s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
    }
    // Reads what is there.
    void drain() {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(c.fd(), buf, sizeof buf, 0);
            if (n > 0) {
                got.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            // 0 is the server's orderly end, and an error such as a reset counts as one too;
            // EAGAIN only says that nothing more has come yet.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            return;
        }
    }
    // "HTTP/1.1 " is 9 characters, so atoi starts at the status digits and stops at the space
    // after them. 0 means no status line has come.
    int status() const { return got.starts_with("HTTP/1.") ? std::atoi(got.c_str() + 9) : 0; }
    LoopbackClient c;
    std::string got;
    bool closed = false;
};

struct Served {
    FakeClock clock;
    PollPump pump{clock};
    HttpServer server;
    explicit Served(HttpLimits limits)
        : server(
              pump,
              [](const HttpRequest& r) {
                  // The last field, true here, keeps the reply open as a stream; such replies are
                  // what streams() counts and broadcast() writes to.
                  if (r.path == "/events")
                      return HttpReply{200, "text/event-stream", ": hi\n\n", true};
                  return HttpReply{
                      200, "text/plain",
                      "seen " + r.method + " " + r.path + " " + std::to_string(r.body.size())};
              },
              limits) {
        EXPECT_TRUE(server.listen({"127.0.0.1", 0}));
    }
    // Runs the pump, a millisecond of real time a turn, until done() holds (2 s at most).
    bool run_until(const std::function<bool()>& done, int turns = 2000) {
        for (int i = 0; i < turns; ++i) {
            if (done()) return true;
            pump.wait(clock.now_us() + us_per_ms);
        }
        return done();
    }
};

// Low enough to reach with a few clients: three idle connections fill the soft limit, a body of
// 1001 bytes is one too long, and a request has 2 s on the fake clock.
HttpLimits small_limits() {
    HttpLimits l;
    l.soft_connections = 3;
    l.hard_connections = 8;
    l.body_bytes = 1000;
    l.request_us = 2 * us_per_s;
    l.stream_backlog_bytes = 64 * 1024;
    return l;
}

// With Connection: close the server's closing marks the end of the answer, which is what the tests
// wait for. The blank line is left out so that a case can add headers of its own.
const std::string request_head = "Host: x\r\nConnection: close\r\n";

TEST(HttpServer, AnswersAWholeRequestWithItsBody) {
    Served s(small_limits());
    RawClient c(s.server.port());
    c.send("POST /a HTTP/1.1\r\n" + request_head + "Content-Length: 5\r\n\r\nhello");
    ASSERT_TRUE(s.run_until([&] {
        c.drain();
        return c.closed;
    }));
    EXPECT_EQ(c.status(), 200);
    EXPECT_TRUE(c.got.ends_with("seen POST /a 5")) << c.got;
}

// A body of 1000 bytes passes and one of 1001 does not. The two refused Content-Length cases send
// no body, so their 413 has to come from the header alone; the chunked one declares no length, and
// its 7d0 is hexadecimal for 2000. All cases share one server, so a refusal must leave it able to
// serve the next client.
TEST(HttpServer, RefusesOversizedHeadersAndBodies) {
    Served s(small_limits());
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"a header too large",
         "GET / HTTP/1.1\r\n" + request_head + "X: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"a Content-Length too large",
         "POST / HTTP/1.1\r\n" + request_head + "Content-Length: 1001\r\n\r\n", 413},
        {"a huge Content-Length",
         "POST / HTTP/1.1\r\n" + request_head + "Content-Length: 99999999999999\r\n\r\n", 413},
        {"a chunked body too large",
         "POST / HTTP/1.1\r\n" + request_head + "Transfer-Encoding: chunked\r\n\r\n7d0\r\n" +
             std::string(2000, 'b') + "\r\n0\r\n\r\n",
         413},
        {"a body just within",
         "POST / HTTP/1.1\r\n" + request_head + "Content-Length: 1000\r\n\r\n" +
             std::string(1000, 'c'),
         200},
    };
    for (const Case& k : cases) {
        RawClient c(s.server.port());
        c.send(k.request);
        EXPECT_TRUE(s.run_until([&] {
            c.drain();
            return c.closed;
        })) << k.what;
        EXPECT_EQ(c.status(), k.status) << k.what << ": " << c.got.substr(0, 200);
    }
}

// The time runs from the start, not from the last bytes: the second advance brings the clock to 2
// s and 1 us, though the client sent something only 1 s and 1 us before.
TEST(HttpServer, ASlowSenderIsCutOffAtTheRequestTime) {
    Served s(small_limits());
    RawClient slow(s.server.port());
    slow.send("GET / HTTP/1.1\r\nHo");
    // The server must have taken the connection before the clock moves, or its time would start
    // from the later reading.
    ASSERT_TRUE(s.run_until([&] { return s.server.connections() == 1; }));
    s.clock.advance_us(us_per_s);
    slow.send("st: x\r\n");  // a byte now and then does not renew its time
    s.run_until(
        [&] {
            slow.drain();
            return slow.closed;
        },
        100);
    EXPECT_FALSE(slow.closed);
    s.clock.advance_us(us_per_s + 1);
    EXPECT_TRUE(s.run_until([&] {
        slow.drain();
        return slow.closed;
    }));
    EXPECT_EQ(slow.status(), 0);
    EXPECT_EQ(s.server.counts().too_slow, 1u);
    EXPECT_TRUE(s.run_until([&] { return s.server.connections() == 0; }));
    // A client that sends its request within the time is served.
    RawClient quick(s.server.port());
    quick.send("GET /q HTTP/1.1\r\n" + request_head + "\r\n");
    EXPECT_TRUE(s.run_until([&] {
        quick.drain();
        return quick.closed;
    }));
    EXPECT_EQ(quick.status(), 200);
}

// The three silent connections reach soft_connections; the fourth is still under hard_connections
// (8), so it is taken and gets an answer.
TEST(HttpServer, PastTheSoftLimitRequestsGet503) {
    Served s(small_limits());
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<RawClient>(s.server.port()));
    ASSERT_TRUE(s.run_until([&] { return s.server.connections() == 3; }));
    RawClient c(s.server.port());
    c.send("GET / HTTP/1.1\r\n" + request_head + "\r\n");
    EXPECT_TRUE(s.run_until([&] {
        c.drain();
        return c.closed;
    }));
    EXPECT_EQ(c.status(), 503);
    EXPECT_EQ(s.server.counts().busy, 1u);
    idle.clear();
    // Until the server has seen all three close, a new client would still be counted on top of
    // them.
    ASSERT_TRUE(s.run_until([&] { return s.server.connections() == 0; }));
    RawClient d(s.server.port());
    d.send("GET / HTTP/1.1\r\n" + request_head + "\r\n");
    EXPECT_TRUE(s.run_until([&] {
        d.drain();
        return d.closed;
    }));
    EXPECT_EQ(d.status(), 200);
}

// The sleeper reads nothing while the chunks go out and its receive buffer is small, so what the
// sockets cannot hold piles up in the server. A chunk is 6 + 1000 + 2 = 1008 bytes, so about 65 of
// them fill the 64 KiB backlog.
TEST(HttpServer, AStreamThatIsNotReadIsDroppedAndTheOthersGetEverything) {
    Served s(small_limits());
    RawClient reader(s.server.port());
    RawClient sleeper(s.server.port(), 4096);
    for (RawClient* c : {&reader, &sleeper}) c->send("GET /events HTTP/1.1\r\nHost: x\r\n\r\n");
    // Both streams must be open before the first chunk, as the reader is expected to get all 1000.
    ASSERT_TRUE(s.run_until([&] { return s.server.streams() == 2; }));
    const std::string chunk = "data: " + std::string(1000, 'z') + "\n\n";
    constexpr std::size_t chunks = 1000;
    // 1 MB: far more than the backlog and the sockets' buffers hold.
    for (std::size_t i = 0; i < chunks; ++i) {
        s.server.broadcast(chunk);
        s.pump.wait(s.clock.now_us() + us_per_ms);
        reader.drain();
    }
    EXPECT_TRUE(s.run_until([&] { return s.server.streams() == 1; }));
    EXPECT_EQ(s.server.counts().slow_readers, 1u);
    EXPECT_TRUE(s.run_until([&] {
        sleeper.drain();
        return sleeper.closed;
    }));
    // Every chunk reached the reader (chunked transfer adds its own lines between).
    s.run_until([&] {
        // The count starts again from the front of got on each turn, as more may have come. The
        // stream's first event, ": hi", has no data line and adds nothing.
        reader.drain();
        std::size_t n = 0;
        for (auto at = reader.got.find("data: "); at != std::string::npos;
             at = reader.got.find("data: ", at + 1))
            ++n;
        return n == chunks;
    });
    std::size_t n = 0;
    for (auto at = reader.got.find("data: "); at != std::string::npos;
         at = reader.got.find("data: ", at + 1))
        ++n;
    EXPECT_EQ(n, chunks);
    EXPECT_FALSE(reader.closed);
}

}  // namespace
}  // namespace host
