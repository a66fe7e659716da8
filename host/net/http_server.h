#pragma once
// An HTTP/1.1 server on the event pump: libmicrohttpd run from the pump's thread through its
// epoll descriptor (no threads of its own), with every bound a server facing browsers needs:
// header and body sizes (431, 413), open connections (503 past the soft limit, closed at
// once past the hard one), the time a client may take to send a request (a slow sender is
// cut off), and for each open event stream the output waiting for it (a reader that falls
// too far behind is dropped). The handler sees a whole request and answers it at once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/tcp_listener.h"

namespace host {

struct HttpRequest {
    std::string method;                                     // "GET", "POST", ...
    std::string path;                                       // without the query
    std::string host, origin, content_type, authorization;  // the headers, empty when absent
    std::string body;
};

struct HttpReply {
    int status = 200;
    std::string content_type = "application/json";
    std::string body;
    // Server-sent events: body is the stream's first bytes, and the connection stays open for
    // what broadcast() sends.
    bool stream = false;
};

struct HttpLimits {
    std::size_t soft_connections = 64;        // from here on a request gets 503
    std::size_t hard_connections = 96;        // from here on a connection is closed unanswered
    std::size_t header_bytes = 8192;          // about: the request line and headers (431)
    std::size_t body_bytes = 4096;            // 413
    std::int64_t request_us = 10 * us_per_s;  // connect, or the last answer, to a whole request
    unsigned idle_s = 60;                     // a connection sending and reading nothing
    std::size_t stream_backlog_bytes = 256 * 1024;
    int socket_send_bytes = 64 * 1024;  // the system's buffer of each connection's output
};

class HttpServer final : public Source {
  public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;
    using Header = std::pair<std::string, std::string>;

    HttpServer(EventPump& pump, Handler handler, HttpLimits limits = {});
    ~HttpServer() override;
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds a numeric address ("127.0.0.1", "::1", "0.0.0.0"); port 0 takes a free one.
    Result<void> listen(const HostPort& where);
    int port() const { return port_; }
    // Sent with every answer, the refusals too.
    void set_headers(std::vector<Header> headers) { headers_ = std::move(headers); }

    // Queues the bytes on every open event stream; a stream with more than the backlog
    // waiting is dropped.
    void broadcast(std::string_view bytes);
    std::size_t streams() const;
    std::size_t connections() const { return conns_.size(); }
    // Streams dropped for not reading, requests turned away for each reason, since the start.
    struct Counts {
        std::uint64_t requests = 0, busy = 0, too_large = 0, too_slow = 0, slow_readers = 0;
    };
    const Counts& counts() const { return counts_; }

    int poll_fd() const override { return epoll_fd_; }
    void on_ready(short revents) override;
    std::optional<std::int64_t> due_us() const override;
    void on_due(std::int64_t now_us) override;
    // The library's time-outs move as it runs, in on_ready() and on_due(); a broadcast says so.
    bool tells_changes() const override { return true; }

    // The library's callbacks reach these; not for other callers.
    struct Conn;
    struct Stream;
    struct Exchange;
    int answer(void* connection, const char* url, const char* method, const char* data,
               std::size_t* size, void** req);
    void connection_event(void* connection, void** socket_context, bool started);
    void request_done(void* connection, void** req);
    long read_stream(Stream& s, char* buf, std::size_t max);
    void stream_freed(Stream& s);

  private:
    void run();
    void check_deadlines(std::int64_t now_us);
    int send(void* connection, const HttpReply& reply, Exchange* ex);

    EventPump& pump_;
    Handler handler_;
    HttpLimits limits_;
    std::vector<Header> headers_;
    void* daemon_ = nullptr;
    int epoll_fd_ = -1;
    int port_ = 0;
    bool run_soon_ = false;
    std::vector<Conn*> conns_;
    std::vector<std::unique_ptr<Stream>> streams_;
    Counts counts_;
    std::optional<SourceRegistration> reg_;
};

}  // namespace host
