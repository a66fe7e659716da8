#include "rotd/rotator_server.h"

#include <algorithm>

namespace rotd {

struct RotatorServer::Client {
    Client(host::EventPump& pump, std::unique_ptr<host::TcpConnection> c, Rotator& rotator,
           bool read_only, ClientId id)
        : conn(std::move(c)), session(rotator, read_only, id), id(id), reg(pump, *conn) {}

    std::unique_ptr<host::TcpConnection> conn;
    RotatorSession session;
    ClientId id;
    host::SourceRegistration reg;
    bool gone = false;
};

namespace {

std::string count_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " client" : " clients");
}

}  // namespace

RotatorServer::RotatorServer(host::EventPump& pump, Rotator& rotator, bool read_only,
                             const EventLog& log, std::size_t output_limit)
    : pump_(pump),
      rotator_(rotator),
      read_only_(read_only),
      log_(log),
      output_limit_(output_limit),
      self_reg_(pump, *this) {}

RotatorServer::~RotatorServer() {
    clients_.clear();  // each unregisters before its connection closes
}

host::NetError RotatorServer::listen(const host::HostPort& where) {
    host::NetError error;
    listener_ = host::TcpListener::listen(where, error);
    if (!listener_) return error;
    listener_->on_accept(
        [this](host::UniqueFd fd, std::string peer) { accept(std::move(fd), std::move(peer)); });
    listener_reg_ = std::make_unique<host::SourceRegistration>(pump_, *listener_);
    log_.line("listening on " + listener_->address() + (read_only_ ? " (read-only)" : ""));
    return {};
}

std::size_t RotatorServer::clients() const {
    return static_cast<std::size_t>(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->gone; }));
}

void RotatorServer::accept(host::UniqueFd fd, std::string peer) {
    if (clients() >= max_clients) {
        log_.line("client " + peer + " turned away: " + count_text(max_clients) + " already");
        return;  // fd closes here
    }
    auto conn = std::make_unique<host::TcpConnection>(std::move(fd), peer, output_limit_);
    auto client =
        std::make_unique<Client>(pump_, std::move(conn), rotator_, read_only_, ++last_id_);
    Client* c = client.get();
    c->conn->on_received([c](std::string_view bytes) {
        if (c->gone) return;
        const SessionOutput out = c->session.feed(bytes);
        c->conn->send(out.text);
        if (out.close && c->conn->is_open()) c->conn->close("quit");
    });
    c->conn->on_closed([this, c](const std::string& why) {
        c->gone = true;
        log_.line("client " + c->conn->peer() + " gone (" + why + "), " + count_text(clients()));
        rotator_.client_gone(c->id);
    });
    clients_.push_back(std::move(client));
    log_.line("client " + peer + " connected, " + count_text(clients()));
}

std::optional<std::int64_t> RotatorServer::due_us() const {
    const bool any_gone =
        std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->gone; });
    return any_gone ? std::optional<std::int64_t>(0) : std::nullopt;
}

void RotatorServer::on_due(std::int64_t) {
    reap();
}

void RotatorServer::reap() {
    std::erase_if(clients_, [](const auto& c) { return c->gone; });
}

}  // namespace rotd
