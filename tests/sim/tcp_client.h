#pragma once
// A TCP client of a simulator run as a child process, and the port it listens on.
#include <sys/socket.h>

#include <cstdlib>
#include <string>

#include "host/testing/loopback_client.h"
#include "line_fixture.h"
#include "support/sim_process.h"

namespace sim::testing {

// A TCP client of the simulator's port, closed with the object; each read waits at most 3 s.
class TcpClient : public host::testing::LoopbackClient {
  public:
    explicit TcpClient(int port, int family = AF_INET)
        : LoopbackClient(port, {.family = family, .timeout_ms = 3000}) {}
    bool send(const Bytes& b) { return LoopbackClient::send(std::string(b.begin(), b.end())); }
    // Up to `want` bytes; stops early at the end of the stream (ended() then says so).
    Bytes receive(std::size_t want) {
        const std::string got = read(want);
        return Bytes(got.begin(), got.end());
    }
};

// The port of the address on the first line of standard output, which begins with `host`.
inline int tcp_port_of(SimProcess& sim, const std::string& host = "127.0.0.1:") {
    const std::string where = sim.read_line();
    if (!where.starts_with(host)) {
        ADD_FAILURE() << where << sim.error_output();
        return -1;
    }
    return std::atoi(where.c_str() + host.size());
}

}  // namespace sim::testing
