#include "rotd/rotator_server.h"

#include <algorithm>

namespace rotd {
namespace {

// Threads that write answers beside the pump's when many are due at once: on loopback a
// write costs several times the reading and answering of a request (the system delivers it
// in the writer's time), so with hundreds of busy clients one thread is the limit.
constexpr unsigned answer_helpers = 3;

std::string count_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " client" : " clients");
}

}  // namespace

RotatorServer::RotatorServer(host::EventPump& pump, Rotator& rotator, bool read_only,
                             const EventLog& log, std::size_t output_limit, ClientLimits limits)
    : rotator_(rotator),
      read_only_(read_only),
      log_(log),
      limits_(limits),
      batch_(pump, answer_helpers),
      accepter_(pump, std::max<std::size_t>(1, limits.max_clients), output_limit) {
    accepter_.set_idle_timeout(limits.idle_timeout_us);
    // A newcomer is never locked out by connections that sit idle: the longest idle goes.
    accepter_.on_full([this](const std::string& peer) {
        host::TcpConnection* idle = accepter_.longest_idle();
        if (!idle) return;
        const std::int64_t idle_s = accepter_.idle_us(*idle) / host::us_per_s;
        log_.line("client " + idle->peer() + " closed to make room for " + peer + ": " +
                  count_text(limits_.max_clients) + " already, it was idle longest (" +
                  std::to_string(idle_s) + " s)");
        idle->close("made room for " + peer);
    });
    accepter_.on_accept([this](host::TcpConnection& conn) {
        clients_.push_back(std::make_unique<Client>(
            Client{&conn, RotatorSession(rotator_, read_only_, ++last_id_), last_id_}));
        Client* c = clients_.back().get();
        conn.on_received([this, c](std::string_view bytes) {
            const SessionOutput out = c->session.feed(bytes);
            if (out.close) {
                c->conn->send(out.text);
                if (c->conn->is_open()) c->conn->close("quit");
                return;
            }
            // Written with the other answers of this wake-up; output already waiting goes
            // out with it (in the batch, or when the socket has room).
            const bool first = c->conn->pending_output() == 0;
            c->conn->queue(out.text);
            if (first && c->conn->is_open() && c->conn->pending_output() > 0) batch_.add(*c->conn);
        });
        log_.line("client " + conn.peer() + " connected, " + count_text(accepter_.connections()));
    });
    accepter_.on_close([this](host::TcpConnection& conn, const std::string& why) {
        batch_.forget(conn);
        const auto it = std::find_if(clients_.begin(), clients_.end(),
                                     [&conn](const auto& c) { return c->conn == &conn; });
        if (it == clients_.end()) return;
        const ClientId id = (*it)->id;
        // The connection is let go after this callback; nothing of the client runs again.
        clients_.erase(it);
        log_.line("client " + conn.peer() + " gone (" + why + "), " +
                  count_text(accepter_.connections()));
        rotator_.client_gone(id);
    });
}

host::Result<void> RotatorServer::listen(const host::HostPort& where) {
    if (const host::Result<void> e = accepter_.listen(where); !e) return e;
    log_.line("listening on " + accepter_.address() + (read_only_ ? " (read-only)" : ""));
    return {};
}

}  // namespace rotd
