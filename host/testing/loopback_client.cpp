/*
 * Talks to a server on this machine over a blocking TCP socket. The constructor goes straight from
 * socket to connect and throws nothing itself, so a caller learns of failure from connected(). The
 * longer reads loop over read_some() and stop at its first empty result, which means a time-out,
 * an error or the end of the stream; ended_ tells the last apart. The time-out covers each wait,
 * not the whole call, so a server that trickles bytes can hold a long read well past timeout_ms.
 */
#include "host/testing/loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace host::testing {
namespace {

// The loopback address of the family with the port; the length is set in `len`.
sockaddr_storage loopback(int family, int port, socklen_t& len) {
    sockaddr_storage ss{};
    if (family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        a->sin6_family = AF_INET6;
        a->sin6_addr = in6addr_loopback;
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        a->sin_family = AF_INET;
        a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a->sin_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof *a;
    }
    return ss;
}

}  // namespace

LoopbackClient::LoopbackClient(int port, Options options)
    : fd_(::socket(options.family, SOCK_STREAM | SOCK_CLOEXEC, 0)),
      timeout_ms_(options.timeout_ms) {
    if (!fd_) return;
    // Set before connect because TCP settles its window scaling in the handshake.
    if (options.receive_buffer)
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &options.receive_buffer,
                     sizeof options.receive_buffer);
    socklen_t len = 0;
    const sockaddr_storage to = loopback(options.family, port, len);
    connected_ = ::connect(fd_.get(), reinterpret_cast<const sockaddr*>(&to), len) == 0;
}

bool LoopbackClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would by default end the test process.
        const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void LoopbackClient::shut_write() {
    ::shutdown(fd_.get(), SHUT_WR);
}

std::string LoopbackClient::read_some(std::size_t most) {
    ended_ = false;
    pollfd p{fd_.get(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&p, 1, timeout_ms_);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return {};
    // At least one byte is asked for, since a zero-length recv returns 0 and would pass for the
    // end of the stream.
    std::string buf(std::max<std::size_t>(most, 1), '\0');
    const ssize_t n = ::recv(fd_.get(), buf.data(), buf.size(), 0);
    if (n <= 0) {
        ended_ = n == 0 || errno == ECONNRESET;
        return {};
    }
    buf.resize(static_cast<std::size_t>(n));
    return buf;
}

std::string LoopbackClient::read(std::size_t want) {
    std::string got;
    while (got.size() < want) {
        // Never asks for more than is still missing, so later bytes stay in the socket: for want =
        // 5000, at most 4096, then the rest.
        const std::string more = read_some(std::min<std::size_t>(4096, want - got.size()));
        if (more.empty()) break;
        got += more;
    }
    return got;
}

std::string LoopbackClient::read_until(std::string_view end) {
    std::string got;
    // Only the tail is compared: with "\n" as the end, a chunk "a\nb" does not stop the loop.
    while (!got.ends_with(end)) {
        const std::string more = read_some();
        if (more.empty()) break;
        got += more;
    }
    return got;
}

std::string LoopbackClient::read_lines(int n) {
    std::string got;
    // Chunks are kept whole, so the result may run on past the n-th line feed.
    while (std::count(got.begin(), got.end(), '\n') < n) {
        const std::string more = read_some();
        if (more.empty()) break;
        got += more;
    }
    return got;
}

bool LoopbackClient::closed_by_peer() {
    // Bounded: a server that keeps sending without closing is not waited for without end.
    for (int i = 0; i < 100000; ++i) {
        if (read_some().empty()) return ended_;
    }
    return false;
}

RefusingPort::RefusingPort(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    socklen_t len = 0;
    // Port 0 lets the kernel pick a free port, which getsockname reads back; on failure port_
    // stays 0.
    sockaddr_storage at = loopback(family, 0, len);
    if (!fd_ || ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&at), len) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&at), &len) != 0)
        return;
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&at)->sin6_port
                                     : reinterpret_cast<sockaddr_in*>(&at)->sin_port);
}

}  // namespace host::testing
