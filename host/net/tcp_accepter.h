#pragma once
// A TCP server on the event pump: its listener and the connections it accepted, all
// non-blocking. The accepter owns the connections; its owner hears of each one when it comes
// (to set what is done with its input) and when it goes. A connection that closes, even from
// inside one of its own callbacks, is let go later, from the pump, never under the code that
// is still running on it. With the most connections open, the owner's hook for a full server
// may make room (close one, longest_idle() say); when it does not, the new client is turned
// away. With an idle time-out set, a connection that has sent nothing for that long is closed.
// The connections are kept in the order of their last input, so neither finding the longest
// idle nor timing one out looks at the others.
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/tcp_connection.h"
#include "host/net/tcp_listener.h"

namespace host {

class TcpAccepter final : public Source {
  public:
    // Set what is done with the connection's input here (on_received, on_input_ended); the
    // accepter keeps its on_closed for itself and tells on_close instead.
    using Accepted = std::function<void(TcpConnection& conn)>;
    using Closed = std::function<void(TcpConnection& conn, const std::string& why)>;
    // A client has come with max_connections open: close one to let it in.
    using Full = std::function<void(const std::string& peer)>;

    TcpAccepter(EventPump& pump, std::size_t max_connections,
                std::size_t output_limit = TcpConnection::default_output_limit);
    ~TcpAccepter() override;  // closes every connection without telling on_close
    TcpAccepter(const TcpAccepter&) = delete;
    TcpAccepter& operator=(const TcpAccepter&) = delete;

    Result<void> listen(const HostPort& where);
    bool listening() const { return listener_ != nullptr; }
    // The port bound and the address as "HOST:PORT", once listening.
    int port() const { return listener_ ? listener_->port() : 0; }
    const std::string& address() const;

    void on_accept(Accepted f) { accepted_ = std::move(f); }
    void on_close(Closed f) { closed_ = std::move(f); }
    void on_full(Full f) { full_ = std::move(f); }

    // The connections still open, oldest first.
    std::vector<TcpConnection*> open_connections() const;
    std::size_t connections() const { return open_; }
    // The open connection that has sent nothing for the longest (since it came, if it never
    // has), or null; and how long that has been.
    TcpConnection* longest_idle() const;
    std::int64_t idle_us(const TcpConnection& conn) const;
    // Closes each connection that has sent nothing for this long ("idle for N s"), told to
    // on_close; nothing: never.
    void set_idle_timeout(std::optional<std::int64_t> us);
    // Every connection closed, with on_close told of each.
    void close_all(const std::string& why);

    std::optional<std::int64_t> due_us() const override;
    void on_due(std::int64_t now_us) override;
    bool tells_changes() const override { return true; }

  private:
    struct Entry;
    void accept(UniqueFd fd, std::string peer);
    void active(Entry& e);

    EventPump& pump_;
    std::size_t max_connections_;
    std::size_t output_limit_;
    std::unique_ptr<TcpListener> listener_;
    std::optional<SourceRegistration> listener_reg_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::list<Entry*> by_input_;  // the open ones, the longest idle first
    std::size_t open_ = 0;
    bool any_closed_ = false;
    std::optional<std::int64_t> idle_timeout_us_;
    Accepted accepted_;
    Closed closed_;
    Full full_;
    SourceRegistration self_reg_;
};

}  // namespace host
