#pragma once
// The daemon's rotator port: a listener and every client connected to it, all non-blocking on
// the one event pump. Each client has its own conversation with the rotator; a client that
// goes, or is cut off because it does not read its answers, leaves the others as they were.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/tcp_connection.h"
#include "host/net/tcp_listener.h"
#include "rotd/event_log.h"
#include "rotd/rotator.h"
#include "rotd/rotator_session.h"

namespace rotd {

inline constexpr std::size_t max_clients = 100;

class RotatorServer final : public host::Source {
  public:
    RotatorServer(host::EventPump& pump, Rotator& rotator, bool read_only, const EventLog& log,
                  std::size_t output_limit = host::TcpConnection::default_output_limit);
    ~RotatorServer() override;
    RotatorServer(const RotatorServer&) = delete;
    RotatorServer& operator=(const RotatorServer&) = delete;

    host::NetError listen(const host::HostPort& where);
    // The port listened on, once listening.
    int port() const { return listener_ ? listener_->port() : 0; }
    std::size_t clients() const;

    // Closed connections are let go here, outside their own callbacks.
    std::optional<std::int64_t> due_us() const override;
    void on_due(std::int64_t now_us) override;

  private:
    struct Client;
    void accept(host::UniqueFd fd, std::string peer);
    void reap();

    host::EventPump& pump_;
    Rotator& rotator_;
    bool read_only_;
    const EventLog& log_;
    std::size_t output_limit_;
    std::unique_ptr<host::TcpListener> listener_;
    std::unique_ptr<host::SourceRegistration> listener_reg_;
    host::SourceRegistration self_reg_;
    std::vector<std::unique_ptr<Client>> clients_;
    ClientId last_id_ = no_client;
};

}  // namespace rotd
