#pragma once
// A TCP client of a simulator run as a child process, and the port it listens on.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "line_fixture.h"
#include "support/sim_process.h"

namespace sim::testing {

// A TCP client of the simulator's port, closed with the object.
class TcpClient {
  public:
    explicit TcpClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return connected_; }
    bool send(const Bytes& b) {
        return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
    }
    // Up to `want` bytes, waiting at most 3 s for each; stops early at the end of the stream.
    Bytes receive(std::size_t want) {
        Bytes r;
        ended_ = false;
        while (r.size() < want) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 3000) <= 0) break;
            std::uint8_t buf[64];
            const ssize_t n = ::recv(fd_, buf, std::min(sizeof buf, want - r.size()), 0);
            if (n <= 0) {
                ended_ = true;
                break;
            }
            r.insert(r.end(), buf, buf + n);
        }
        return r;
    }
    // The last receive() stopped at the end of the stream: the simulator closed it.
    bool ended() const { return ended_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
    bool connected_ = false;
    bool ended_ = false;
};

inline int tcp_port_of(SimProcess& sim) {
    const std::string where = sim.read_line();
    if (!where.starts_with("127.0.0.1:")) {
        ADD_FAILURE() << where << sim.error_output();
        return -1;
    }
    return std::atoi(where.c_str() + 10);
}

}  // namespace sim::testing
