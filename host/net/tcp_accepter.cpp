#include "host/net/tcp_accepter.h"

#include <algorithm>

namespace host {

struct TcpAccepter::Entry {
    Entry(EventPump& pump, UniqueFd fd, std::string peer, std::size_t output_limit)
        : conn(std::move(fd), std::move(peer), output_limit), reg(pump, conn) {}
    TcpConnection conn;
    SourceRegistration reg;  // goes before the connection
};

TcpAccepter::TcpAccepter(EventPump& pump, std::size_t max_connections, std::size_t output_limit)
    : pump_(pump),
      max_connections_(max_connections),
      output_limit_(output_limit),
      self_reg_(pump, *this) {}

TcpAccepter::~TcpAccepter() {
    for (const auto& e : entries_) e->conn.on_closed(nullptr);
    entries_.clear();
}

NetError TcpAccepter::listen(const HostPort& where) {
    NetError error;
    auto listener = TcpListener::listen(where, error);
    if (!listener) return error;
    listener_reg_.reset();
    listener_ = std::move(listener);
    listener_->on_accept(
        [this](UniqueFd fd, std::string peer) { accept(std::move(fd), std::move(peer)); });
    listener_reg_.emplace(pump_, *listener_);
    return {};
}

const std::string& TcpAccepter::address() const {
    static const std::string none;
    return listener_ ? listener_->address() : none;
}

std::vector<TcpConnection*> TcpAccepter::open_connections() const {
    std::vector<TcpConnection*> open;
    for (const auto& e : entries_)
        if (e->conn.is_open()) open.push_back(&e->conn);
    return open;
}

std::size_t TcpAccepter::connections() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const auto& e) { return e->conn.is_open(); }));
}

void TcpAccepter::close_all(const std::string& why) {
    for (TcpConnection* c : open_connections()) c->close(why);
}

void TcpAccepter::accept(UniqueFd fd, std::string peer) {
    if (connections() >= max_connections_ && full_) full_(peer);
    if (connections() >= max_connections_) return;  // turned away: fd closes here
    auto entry = std::make_unique<Entry>(pump_, std::move(fd), std::move(peer), output_limit_);
    TcpConnection& conn = entry->conn;
    conn.on_closed([this, &conn](const std::string& why) {
        if (closed_) closed_(conn, why);
    });
    entries_.push_back(std::move(entry));
    if (accepted_) accepted_(conn);
}

std::optional<std::int64_t> TcpAccepter::due_us() const {
    const bool any_closed = std::any_of(entries_.begin(), entries_.end(),
                                        [](const auto& e) { return !e->conn.is_open(); });
    return any_closed ? std::optional<std::int64_t>(0) : std::nullopt;
}

void TcpAccepter::on_due(std::int64_t) {
    std::erase_if(entries_, [](const auto& e) { return !e->conn.is_open(); });
}

}  // namespace host
