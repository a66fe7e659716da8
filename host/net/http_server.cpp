/*
 * Serves HTTP through a microhttpd daemon driven by the event pump rather than by threads of its
 * own. on_ready() and on_due() call run(), and from inside it the library calls back into
 * connection_event(), answer(), read_stream() and request_done(). answer() gathers a request over
 * several calls and gives it to the handler; send() queues the reply or opens a Stream, which
 * broadcast() feeds later. listen() has to succeed before run(), which uses daemon_ unchecked.
 */
#include "host/net/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace host {

// One TCP connection, from its start to its close: when it must have sent a whole request.
struct HttpServer::Conn {
    int fd = -1;
    std::int64_t deadline_us = 0;
    bool answering = false;  // a reply is queued: its sending is bounded by the idle time
};

// A streamed reply that is still open. It is owned by streams_ until the library frees the
// response and stream_freed() erases it; conn and fd are the library's.
struct HttpServer::Stream {
    HttpServer* server = nullptr;
    MHD_Connection* conn = nullptr;
    int fd = -1;
    // Bytes not yet handed to the library; broadcast() keeps them within stream_backlog_bytes.
    std::string pending;
    // True from MHD_suspend_connection() until the matching resume, so that a connection is
    // resumed only when it is suspended.
    bool suspended = false;
    // Given up: read_stream() ends it with an error at its next call, and broadcast() passes it
    // by.
    bool dropped = false;
};

// One request while its body comes in.
struct HttpServer::Exchange {
    std::string body;
    // Stays set once a piece of the body would go over the limit; the refusal waits until the body
    // has ended.
    bool too_large = false;
};

namespace {

MHD_Result to_result(int r) {
    return r ? MHD_YES : MHD_NO;
}

// The library's callbacks get the server back from cls, which is the pointer given to
// MHD_start_daemon().
MHD_Result on_access(void* cls, MHD_Connection* c, const char* url, const char* method,
                     const char* /*version*/, const char* data, size_t* size, void** req) {
    return to_result(static_cast<HttpServer*>(cls)->answer(c, url, method, data, size, req));
}

void on_completed(void* cls, MHD_Connection* c, void** req, MHD_RequestTerminationCode) {
    static_cast<HttpServer*>(cls)->request_done(c, req);
}

void on_connection(void* cls, MHD_Connection* c, void** socket_context,
                   MHD_ConnectionNotificationCode code) {
    static_cast<HttpServer*>(cls)->connection_event(c, socket_context,
                                                    code == MHD_CONNECTION_NOTIFY_STARTED);
}

// The stream position is ignored, as read_stream() takes what it has delivered out of pending.
ssize_t on_read_stream(void* cls, uint64_t, char* buf, size_t max) {
    auto* s = static_cast<HttpServer::Stream*>(cls);
    return s->server->read_stream(*s, buf, max);
}

void on_stream_freed(void* cls) {
    auto* s = static_cast<HttpServer::Stream*>(cls);
    s->server->stream_freed(*s);
}

std::string header(MHD_Connection* c, const char* name) {
    const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
    return v ? std::string(v) : std::string();
}

HttpServer::Conn* conn_of(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<HttpServer::Conn*>(info->socket_context) : nullptr;
}

}  // namespace

HttpServer::HttpServer(EventPump& pump, Handler handler, HttpLimits limits)
    : pump_(pump), handler_(std::move(handler)), limits_(limits) {}

HttpServer::~HttpServer() {
    // Unregistered first, so that the pump no longer calls a server that is being taken down.
    reg_.reset();
    if (!daemon_) return;
    // The library must not be stopped with a connection suspended.
    for (auto& s : streams_) {
        // Set before the resume: otherwise read_stream() would find nothing pending and suspend
        // the connection again.
        s->dropped = true;
        if (s->suspended) {
            s->suspended = false;
            MHD_resume_connection(s->conn);
        }
    }
    MHD_stop_daemon(static_cast<MHD_Daemon*>(daemon_));
}

Result<void> HttpServer::listen(const HostPort& where) {
    const std::string what = "cannot listen on " + where.host + ":" + std::to_string(where.port);
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* addr = nullptr;
    unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    // The form of the text decides the family. No name is looked up, so listen() cannot wait on a
    // resolver.
    if (inet_pton(AF_INET, where.host.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(where.port));
        addr = reinterpret_cast<const sockaddr*>(&v4);
    } else if (inet_pton(AF_INET6, where.host.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(where.port));
        addr = reinterpret_cast<const sockaddr*>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        return Result<void>::failure(what + " (a numeric address is needed)");
    }
    // The options are variable arguments, which are not converted to the type the library reads:
    // hence the cast of the connection limit. The list must end with MHD_OPTION_END.
    MHD_Daemon* d = MHD_start_daemon(
        flags, static_cast<std::uint16_t>(where.port), nullptr, nullptr, &on_access, this,
        MHD_OPTION_SOCK_ADDR, addr, MHD_OPTION_CONNECTION_LIMIT,
        static_cast<unsigned>(limits_.hard_connections), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits_.header_bytes + 4096, MHD_OPTION_CONNECTION_TIMEOUT, limits_.idle_s,
        MHD_OPTION_NOTIFY_COMPLETED, &on_completed, this, MHD_OPTION_NOTIFY_CONNECTION,
        &on_connection, this, MHD_OPTION_END);
    // The library may fail without setting errno; the address is then reported as in use.
    if (!d) return Result<void>::failure(what + ": " + std::strerror(errno ? errno : EADDRINUSE));
    daemon_ = d;
    // This one descriptor stands for the listening socket and all connections, so the pump needs
    // to watch nothing else.
    epoll_fd_ = MHD_get_daemon_info(d, MHD_DAEMON_INFO_EPOLL_FD)->epoll_fd;
    // Asked back from the library because port 0 lets the system choose one.
    port_ = MHD_get_daemon_info(d, MHD_DAEMON_INFO_BIND_PORT)->port;
    reg_.emplace(pump_, *this);
    return {};
}

void HttpServer::run() {
    // Cleared before the run, not after it: a broadcast() made by the handler during the run sets
    // it again, and that wish must survive.
    run_soon_ = false;
    MHD_run(static_cast<MHD_Daemon*>(daemon_));
}

void HttpServer::on_ready(short) {
    run();
    // Checked after the run, so that a request whose last bytes have just come in is answered
    // rather than cut off.
    check_deadlines(pump_.clock().now_us());
}

std::optional<std::int64_t> HttpServer::due_us() const {
    if (!daemon_) return std::nullopt;
    const std::int64_t now = pump_.clock().now_us();
    if (run_soon_) return now;
    // The earliest of the library's timeout and the deadlines of unanswered connections. At
    // 1,000,000 us, a library timeout of 500 ms gives 1,500,000, but a connection due at 1,200,000
    // comes first.
    std::optional<std::int64_t> due;
    MHD_UNSIGNED_LONG_LONG ms = 0;
    if (MHD_get_timeout(static_cast<MHD_Daemon*>(daemon_), &ms) == MHD_YES)
        due = now + static_cast<std::int64_t>(ms) * us_per_ms;
    for (const Conn* c : conns_)
        if (!c->answering && (!due || c->deadline_us < *due)) due = c->deadline_us;
    return due;
}

void HttpServer::on_due(std::int64_t now_us) {
    run();
    check_deadlines(now_us);
}

// A connection that has taken too long to send its request is shut down; the library sees it
// close and lets it go. Its descriptor stays the library's until then.
void HttpServer::check_deadlines(std::int64_t now_us) {
    for (Conn* c : conns_) {
        if (c->answering || c->deadline_us > now_us || c->fd < 0) continue;
        ::shutdown(c->fd, SHUT_RDWR);
        c->deadline_us = now_us + limits_.request_us;  // once is enough
        ++counts_.too_slow;
        // The next run lets the library notice the shutdown and close the connection.
        run_soon_ = true;
    }
}

void HttpServer::connection_event(void* connection, void** socket_context, bool started) {
    auto* mc = static_cast<MHD_Connection*>(connection);
    if (started) {
        // The Conn belongs to the library's socket context from here until the close notice, where
        // the unique_ptr takes it back. conns_ only borrows the pointer, so it must be erased
        // there before the Conn is destroyed.
        auto c = std::make_unique<Conn>();
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(mc, MHD_CONNECTION_INFO_CONNECTION_FD);
        c->fd = info ? info->connect_fd : -1;
        // What a client does not read piles up here first: bounded, so that a page that
        // never reads is soon found out.
        if (c->fd >= 0)
            ::setsockopt(c->fd, SOL_SOCKET, SO_SNDBUF, &limits_.socket_send_bytes,
                         sizeof limits_.socket_send_bytes);
        c->deadline_us = pump_.clock().now_us() + limits_.request_us;
        conns_.push_back(c.get());
        *socket_context = c.release();
        return;
    }
    std::unique_ptr<Conn> c(static_cast<Conn*>(*socket_context));
    *socket_context = nullptr;
    std::erase(conns_, c.get());
}

int HttpServer::answer(void* connection, const char* url, const char* method, const char* data,
                       std::size_t* size, void** req) {
    auto* c = static_cast<MHD_Connection*>(connection);
    // The library calls this several times for one request: first with the headers alone and *req
    // null, then with pieces of the body, and last with *size at 0. The Exchange kept in *req
    // links these calls.
    if (!*req) {
        auto ex = std::make_unique<Exchange>();
        Exchange* e = ex.get();
        *req = ex.release();
        ++counts_.requests;
        // The asking connection is already in conns_. With a limit of 10, requests get a 503 while
        // 11 or more connections are open.
        if (conns_.size() > limits_.soft_connections) {
            ++counts_.busy;
            return send(c, {503, "application/json", R"({"error":"too many connections"})"}, e);
        }
        // Refuses an oversized body before it is sent. More than nine digits are turned down
        // unparsed, and the "0" in front gives std::stoul a digit to read, so that text such as
        // "abc" counts as 0 instead of throwing. A body without this header is measured as it
        // comes in.
        const std::string length = header(c, "Content-Length");
        if (!length.empty() &&
            (length.size() > 9 || std::stoul("0" + length) > limits_.body_bytes)) {
            ++counts_.too_large;
            return send(c, {413, "application/json", R"({"error":"the body is too large"})"}, e);
        }
        return 1;
    }
    auto* e = static_cast<Exchange*>(*req);
    // Setting *size to 0 tells the library that the piece is used up, which must happen even when
    // it is thrown away.
    if (*size) {
        if (e->body.size() + *size > limits_.body_bytes)
            e->too_large = true;
        else
            e->body.append(data, *size);
        *size = 0;
        return 1;
    }
    if (e->too_large) {
        ++counts_.too_large;
        return send(c, {413, "application/json", R"({"error":"the body is too large"})"}, e);
    }
    HttpRequest r;
    r.method = method;
    r.path = url;
    r.host = header(c, "Host");
    r.origin = header(c, "Origin");
    r.content_type = header(c, "Content-Type");
    r.authorization = header(c, "Authorization");
    r.body = std::move(e->body);
    // The handler runs inside MHD_run() on the pump's thread, so everything else waits until it
    // returns.
    return send(c, handler_(r), e);
}

int HttpServer::send(void* connection, const HttpReply& reply, Exchange*) {
    auto* c = static_cast<MHD_Connection*>(connection);
    MHD_Response* resp = nullptr;
    if (reply.stream) {
        auto s = std::make_unique<Stream>();
        s->server = this;
        s->conn = c;
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
        s->fd = info ? info->connect_fd : -1;
        // The reply's body goes out first, ahead of anything broadcast later.
        s->pending = reply.body;
        resp = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &on_read_stream, s.get(),
                                                 &on_stream_freed);
        if (!resp) return 0;
        // The callback's pointer stays valid, since only the unique_ptr moves, not the Stream.
        // Before this line a failure frees the Stream by itself.
        streams_.push_back(std::move(s));
        MHD_add_response_header(resp, "Cache-Control", "no-store");
    } else {
        // The library has to copy the body, because the reply may be gone before it is sent.
        resp = MHD_create_response_from_buffer(
            reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
        if (!resp) return 0;
    }
    MHD_add_response_header(resp, "Content-Type", reply.content_type.c_str());
    for (const Header& h : headers_)
        MHD_add_response_header(resp, h.first.c_str(), h.second.c_str());
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(reply.status), resp);
    // Gives up only this function's reference; a queued response lives on in the library. If
    // queueing failed, the response is freed here and its Stream leaves streams_.
    MHD_destroy_response(resp);
    // Takes the connection out of the request deadline, which would otherwise cut off a long
    // stream.
    if (Conn* conn = conn_of(c)) conn->answering = true;
    return ok == MHD_YES;
}

void HttpServer::request_done(void* connection, void** req) {
    // Frees the Exchange that answer() released; a null *req is fine.
    std::unique_ptr<Exchange> e(static_cast<Exchange*>(*req));
    *req = nullptr;
    // The next request on a kept-alive connection has the same time to come.
    if (Conn* c = conn_of(static_cast<MHD_Connection*>(connection))) {
        c->answering = false;
        c->deadline_us = pump_.clock().now_us() + limits_.request_us;
    }
}

long HttpServer::read_stream(Stream& s, char* buf, std::size_t max) {
    if (s.dropped) return MHD_CONTENT_READER_END_WITH_ERROR;
    // With nothing to send the connection is suspended, so that the library does not keep asking
    // for data. broadcast() resumes it.
    if (s.pending.empty()) {
        s.suspended = true;
        MHD_suspend_connection(s.conn);
        return 0;
    }
    // What does not fit stays for the next call: 10,000 pending bytes with a max of 4096 go out as
    // 4096, 4096 and 1808.
    const std::size_t n = std::min(max, s.pending.size());
    std::memcpy(buf, s.pending.data(), n);
    s.pending.erase(0, n);
    return static_cast<long>(n);
}

void HttpServer::stream_freed(Stream& s) {
    // This destroys s, so nothing may use it afterwards.
    std::erase_if(streams_, [&s](const std::unique_ptr<Stream>& p) { return p.get() == &s; });
}

void HttpServer::broadcast(std::string_view bytes) {
    for (auto& s : streams_) {
        if (s->dropped) continue;
        // With a limit of 65,536, a stream holding 60,000 bytes is dropped when 8,000 more come.
        // The new bytes are never cut to fit.
        if (s->pending.size() + bytes.size() > limits_.stream_backlog_bytes) {
            // It has not read for long: its socket's buffer is full and ours too.
            s->dropped = true;
            s->pending.clear();
            ++counts_.slow_readers;
            if (s->fd >= 0) ::shutdown(s->fd, SHUT_RDWR);
        } else {
            s->pending.append(bytes);
        }
        // Dropped streams are resumed as well: only then does the library call read_stream()
        // again, which ends them.
        if (s->suspended) {
            s->suspended = false;
            MHD_resume_connection(s->conn);
        }
        // The library acts on new data only in MHD_run(), so this makes due_us() give the present
        // moment.
        run_soon_ = true;
    }
    interest_changed();
}

std::size_t HttpServer::streams() const {
    // A dropped stream stays in the list until the library frees it, so the size of the list would
    // count too many.
    return static_cast<std::size_t>(
        std::count_if(streams_.begin(), streams_.end(), [](const auto& s) { return !s->dropped; }));
}

}  // namespace host
