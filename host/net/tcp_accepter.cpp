/*
 * Takes each client the listener hands over into an entry that ties the connection to its pump
 * registration, then tracks it by its last input. Input moves an entry to the back of by_input_,
 * so the front is the next to time out. Closing takes it out of that list and the open count at
 * once, but the entry itself stays in entries_ until on_due sweeps it, so entries_ may hold more
 * than the open connections.
 */
#include "host/net/tcp_accepter.h"

#include <algorithm>
#include <utility>

namespace host {

struct TcpAccepter::Entry {
    Entry(EventPump& pump, UniqueFd fd, std::string peer, std::size_t output_limit)
        : conn(std::move(fd), std::move(peer), output_limit), reg(pump, conn) {}
    TcpConnection conn;
    SourceRegistration reg;  // goes before the connection
    std::int64_t last_input_us = 0;
    std::list<Entry*>::iterator place;  // in by_input_ while open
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

Result<void> TcpAccepter::listen(const HostPort& where) {
    Result<std::unique_ptr<TcpListener>> listener = TcpListener::listen(where);
    if (!listener) return Result<void>::failure(listener.reason());
    // The registration refers to the old listener, so it goes first; a failed listen has already
    // returned and left the old one in place.
    listener_reg_.reset();
    listener_ = *std::move(listener);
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

TcpConnection* TcpAccepter::longest_idle() const {
    return by_input_.empty() ? nullptr : &by_input_.front()->conn;
}

std::int64_t TcpAccepter::idle_us(const TcpConnection& conn) const {
    for (const auto& e : entries_)
        if (&e->conn == &conn) return pump_.clock().now_us() - e->last_input_us;
    return 0;
}

void TcpAccepter::set_idle_timeout(std::optional<std::int64_t> us) {
    idle_timeout_us_ = us;
    interest_changed();
}

// The clock is read as the entry goes to the back, which keeps the list in order of last_input_us;
// splice relinks the node, so e.place stays valid.
void TcpAccepter::active(Entry& e) {
    e.last_input_us = pump_.clock().now_us();
    // Its time-out only moves later: the due time told is early at worst, and then on_due
    // finds nothing to close yet.
    by_input_.splice(by_input_.end(), by_input_, e.place);
}

void TcpAccepter::close_all(const std::string& why) {
    for (TcpConnection* c : open_connections()) c->close(why);
}

void TcpAccepter::accept(UniqueFd fd, std::string peer) {
    if (connections() >= max_connections_ && full_) full_(peer);
    // Counted again because full_ may have closed a connection, which lowers open_ before it
    // returns.
    if (connections() >= max_connections_) return;  // turned away: fd closes here
    auto entry = std::make_unique<Entry>(pump_, std::move(fd), std::move(peer), output_limit_);
    // The callbacks below keep this reference: the entry is on the heap, so it does not move when
    // entries_ grows.
    Entry& e = *entry;
    TcpConnection& conn = entry->conn;
    e.last_input_us = pump_.clock().now_us();
    e.place = by_input_.insert(by_input_.end(), &e);
    ++open_;
    conn.on_active([this, &e] { active(e); });
    conn.on_closed([this, &e, &conn](const std::string& why) {
        by_input_.erase(e.place);
        --open_;
        any_closed_ = true;
        interest_changed();
        if (closed_) closed_(conn, why);
    });
    entries_.push_back(std::move(entry));
    if (open_ == 1) interest_changed();
    if (accepted_) accepted_(conn);
}

std::optional<std::int64_t> TcpAccepter::due_us() const {
    // Zero lies in the past, so the sweep is due at once. Otherwise a front entry last heard at
    // 5,000,000 with a time-out of 2,000,000 is due at 7,000,000.
    if (any_closed_) return 0;
    if (idle_timeout_us_ && !by_input_.empty())
        return by_input_.front()->last_input_us + *idle_timeout_us_;
    return std::nullopt;
}

void TcpAccepter::on_due(std::int64_t now_us) {
    if (idle_timeout_us_) {
        const std::string why = "idle for " + std::to_string(*idle_timeout_us_ / us_per_s) + " s";
        // Closing takes the connection off the list.
        while (!by_input_.empty() && by_input_.front()->last_input_us + *idle_timeout_us_ <= now_us)
            by_input_.front()->conn.close(why);
    }
    // Done after the idle closes, so that those just closed are swept in the same call.
    if (std::exchange(any_closed_, false))
        std::erase_if(entries_, [](const auto& e) { return !e->conn.is_open(); });
}

}  // namespace host
