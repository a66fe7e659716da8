/*
 * Turns "HOST:PORT" text into an address, binds a non-blocking listening socket to it and hands
 * the clients that connect to a callback. listen() tries the addresses the host resolves to in
 * turn and keeps the first that binds and listens; peer_name() writes both the listener's own
 * address and those of its clients. From then on the pump drives on_ready(), which accepts until
 * no one is waiting.
 */
#include "host/net/tcp_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace host {

std::optional<HostPort> parse_host_port(std::string_view text) {
    HostPort hp;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        // For "[::1]:80" close is 4: the host is the 3 characters from 1, "::1", and the port
        // starts at 6.
        const auto close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::nullopt;
        hp.host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        hp.host = std::string(text.substr(0, colon));
        if (hp.host.find(':') != std::string::npos) return std::nullopt;  // IPv6 needs brackets
        port = text.substr(colon + 1);
    }
    if (hp.host.empty() || port.empty()) return std::nullopt;
    // The whole text must be a number: "80x" stops before the end and "70000" is out of range,
    // while 0 passes and lets the system choose a port at bind.
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), hp.port);
    if (ec != std::errc() || end != port.data() + port.size() || hp.port < 0 || hp.port > 65535)
        return std::nullopt;
    return hp;
}

// A listening socket has no peer, so getpeername fails and its own bound address is given instead;
// listen() relies on this for the listener's address.
std::string peer_name(int fd) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0)
        return "?";
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (ss.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&ss);
        ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    if (ss.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&ss);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    return "?";
}

Result<std::unique_ptr<TcpListener>> TcpListener::listen(const HostPort& where) {
    using Listening = Result<std::unique_ptr<TcpListener>>;
    const std::string wanted =
        (where.host.find(':') != std::string::npos ? "[" + where.host + "]" : where.host) + ":" +
        std::to_string(where.port);
    if (where.host.empty()) {
        return Listening::failure("cannot listen on " + wanted + ": no address named");
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(where.port);
    if (const int rc = ::getaddrinfo(where.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        return Listening::failure("cannot listen on " + wanted + ": " + ::gai_strerror(rc));
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
    int last_errno = EADDRNOTAVAIL;
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
        UniqueFd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             ai->ai_protocol));
        if (!fd) {
            last_errno = errno;
            continue;
        }
        const int one = 1;
        ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // Keeps the IPv6 socket off IPv4, so the same port can still be bound separately for IPv4.
        if (ai->ai_family == AF_INET6)
            ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd.get(), 64) != 0) {
            // Saved before fd closes at the continue, as closing may change errno.
            last_errno = errno;
            continue;
        }
        // With port 0 asked for, only the socket knows the number the system chose, so the port is
        // read back from it.
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&ss), &len);
        const int bound =
            ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port
                                           : reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
        const std::string address = peer_name(fd.get());
        return std::make_unique<TcpListener>(Key(), std::move(fd), bound, address);
    }
    return Listening::failure("cannot listen on " + wanted + ": " + std::strerror(last_errno));
}

// spare_ holds a descriptor in reserve for on_ready() to give up when no more can be had.
TcpListener::TcpListener(Key, UniqueFd fd, int port, std::string address)
    : fd_(std::move(fd)),
      spare_(::open("/dev/null", O_RDONLY | O_CLOEXEC)),
      port_(port),
      address_(std::move(address)) {}

void TcpListener::on_ready(short) {
    // Every client waiting, so that one wake-up serves a burst of them.
    for (;;) {
        // The listener must be non-blocking, as listen() makes it, or this loop would hang once
        // the backlog is empty.
        UniqueFd fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if ((errno == EMFILE || errno == ENFILE) && spare_) {
                // Out of descriptors: the client would stay in the backlog and the listener
                // readable for ever. Turn it away instead.
                spare_.reset();
                // Takes the descriptor just freed, and must close before /dev/null is reopened, as
                // the two share that one slot. If the reopening fails, spare_ is empty and the
                // next shortage ends the loop instead.
                UniqueFd turned_away(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                turned_away.reset();
                spare_ = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                continue;
            }
            return;  // EAGAIN: no one else is waiting
        }
        // Read before fd is moved away; with no callback set, fd closes at the end of this turn.
        std::string peer = peer_name(fd.get());
        if (accepted_) accepted_(std::move(fd), std::move(peer));
    }
}

}  // namespace host
