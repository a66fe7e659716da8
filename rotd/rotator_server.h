#pragma once
// The daemon's rotator port: every client connected to it, on the one TCP accepter
// (host/net/tcp_accepter.h), all non-blocking on the event pump. Each client has its own
// conversation with the rotator; a client that goes, or is cut off because it does not read
// its answers, leaves the others as they were, and the rotator hears that it has gone. With
// the most clients connected, a new one is served and the one that has been idle longest is
// closed; with an idle time-out, a client that sends nothing for that long is closed.
#include <cstddef>
#include <memory>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/send_batch.h"
#include "host/net/tcp_accepter.h"
#include "host/net/tcp_connection.h"
#include "rotd/client_limit.h"
#include "rotd/event_log.h"
#include "rotd/rotator.h"
#include "rotd/rotator_session.h"

namespace rotd {

class RotatorServer {
  public:
    RotatorServer(host::EventPump& pump, Rotator& rotator, bool read_only, const EventLog& log,
                  std::size_t output_limit = host::TcpConnection::default_output_limit,
                  ClientLimits limits = {});
    RotatorServer(const RotatorServer&) = delete;
    RotatorServer& operator=(const RotatorServer&) = delete;

    host::Result<void> listen(const host::HostPort& where);
    // The port listened on, once listening.
    int port() const { return accepter_.port(); }
    std::size_t clients() const { return accepter_.connections(); }
    std::size_t max_clients() const { return limits_.max_clients; }

  private:
    struct Client {
        host::TcpConnection* conn;  // the accepter's
        RotatorSession session;
        ClientId id;
    };

    Rotator& rotator_;
    bool read_only_;
    const EventLog& log_;
    ClientLimits limits_;
    std::vector<std::unique_ptr<Client>> clients_;
    ClientId last_id_ = no_client;
    host::SendBatch batch_;  // the answers of one wake-up, written together
    // Last, so that it goes first: its connections close before the clients they feed.
    host::TcpAccepter accepter_;
};

}  // namespace rotd
