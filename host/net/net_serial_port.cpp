/*
 * Runs a serial port over a non-blocking TCP socket, driven by an event pump. open() looks the
 * host up, tries its addresses in turn and, for rfc2217, waits for the line settings to be agreed,
 * all against one deadline. Afterwards on_ready() reads bytes through take_in(), which hands data
 * to the base class and queues the negotiation's answers, while write() fills a second queue that
 * send_queued() empties as the socket allows. A lost connection ends in close_with(), which keeps
 * the reason for later calls to return.
 */
#include "host/net/net_serial_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "host/net/host_lookup.h"

namespace host {
namespace {

// What the program may have written that the server has not taken yet.
constexpr std::size_t max_pending_output = 64 * 1024;
// How much of the start of a connection is kept to recognise a server's text.
constexpr std::size_t greeting_bytes = 128;

std::string numeric(const SocketAddress& a) {
    char host[INET6_ADDRSTRLEN] = "";
    std::uint16_t port = 0;
    if (a.family() == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a.addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    const auto* in = reinterpret_cast<const sockaddr_in*>(&a.addr);
    ::inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
    port = ntohs(in->sin_port);
    return std::string(host) + ":" + std::to_string(port);
}

// The first line of what the server said, in printable ASCII.
std::string first_line(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r' || c == '\n') break;
        const auto u = static_cast<unsigned char>(c);
        // Control bytes and those from 0x7F up become "?", so whatever a server sends can be put
        // in a message.
        line += u >= 0x20 && u < 0x7F ? c : '?';
    }
    return line;
}

// ser2net's words for a port it cannot give, sent in place of the line's bytes.
std::optional<SerialFault> server_refusal(const std::string& greeting) {
    // Only the start is compared, because the server may add details after these words.
    if (greeting.starts_with("Port already in use")) return SerialFault::busy;
    if (greeting.starts_with("Device open failure")) return SerialFault::no_device;
    return std::nullopt;
}

}  // namespace

NetSerialPort::NetSerialPort(NetAddress address, int baud, std::size_t rx_capacity)
    : SerialPort(rx_capacity), address_(std::move(address)), baud_(baud) {}

NetSerialPort::~NetSerialPort() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<NetSerialPort> NetSerialPort::open(const NetAddress& address, int baud,
                                                   std::size_t rx_capacity, EventPump& pump,
                                                   SerialError& error) {
    error = SerialError{};
    // One deadline covers the lookup, every connection attempt and the negotiation. If the lookup
    // takes 1 s, 2 s are left for the rest.
    const std::int64_t deadline = pump.clock().now_us() + net_open_timeout_us;
    std::unique_ptr<NetSerialPort> port(new NetSerialPort(address, baud, rx_capacity));
    port->pump_ = &pump;
    port->note("CONNECT", address.name + " at " + std::to_string(baud) + " bit/s");

    HostLookup lookup(address.host, address.port);
    {
        // The lookup is registered only inside this block, so the pump has let go of it before its
        // result is read.
        const SourceRegistration reg(pump, lookup);
        if (!pump.wait_until([&] { return lookup.done(); }, deadline)) {
            error = SerialError{SerialFault::unreachable, ETIMEDOUT, address.name,
                                "no answer from the name service in 3 s"};
            return nullptr;
        }
    }
    const Result<HostLookup::Addresses>& found = lookup.result();
    if (!found || found->empty()) {
        error = SerialError{SerialFault::bad_name, 0, address.name, found.reason()};
        return nullptr;
    }

    // Declared after port, so it is destroyed first: on an early return the pump drops the port
    // before the object is deleted.
    const SourceRegistration reg(pump, *port);
    int last_errno = 0;
    for (const SocketAddress& a : *found) {
        int err = 0;
        if (!port->start_connect(a, err)) {
            last_errno = err;
            continue;
        }
        // The phase is changed by on_ready() while the pump runs. A time-out here ends open()
        // without trying further addresses, since the shared deadline has passed.
        if (!pump.wait_until([&] { return port->phase_ != Phase::connecting; }, deadline)) {
            error = SerialError{SerialFault::unreachable, ETIMEDOUT, address.name};
            return nullptr;
        }
        // A refused connection leaves the phase at closed and its errno in connect_errno_, and the
        // loop goes on to the next address. If none connects, the errno of the last attempt is
        // reported.
        if (port->phase_ != Phase::closed) break;
        last_errno = port->connect_errno_;
    }
    if (port->fd_ < 0) {
        error = SerialError{SerialFault::unreachable, last_errno, address.name};
        return nullptr;
    }

    if (port->client_) {
        const ComPortClient& c = *port->client_;
        // Waiting for closed as well lets a server that hangs up during the negotiation be
        // reported at once, with its own words if it sent any, rather than at the deadline.
        const bool settled =
            pump.wait_until([&] { return c.settled() || port->phase_ == Phase::closed; }, deadline);
        if (port->phase_ == Phase::closed) {
            error = port->refusal_or(
                SerialError{SerialFault::unreachable, port->closed_error_.os_errno, address.name,
                            "the server closed the connection before the line was set up"});
            return nullptr;
        }
        if (!settled) {
            error = SerialError{
                SerialFault::unreachable, ETIMEDOUT, address.name,
                c.state() == ComPortClient::State::offering
                    ? "no answer to the COM-PORT-OPTION offer in 3 s (a raw TCP port? then "
                      "name it tcp://)"
                    : "the server did not confirm the line settings in 3 s"};
            return nullptr;
        }
        if (c.state() == ComPortClient::State::failed) {
            error = SerialError{SerialFault::bad_setting, 0, address.name, c.failure()};
            return nullptr;
        }
    }
    // Set only after the negotiation has succeeded. Until then close_with() does not latch its
    // error in the base class, and open() reports it through its error argument.
    port->phase_ = Phase::open;
    return port;
}

// Returns true when the connection is made or under way, and false with err filled when this
// address failed at once.
bool NetSerialPort::start_connect(const SocketAddress& to, int& err) {
    phase_ = Phase::connecting;
    fd_ = ::socket(to.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        err = errno;
        return false;
    }
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&to.addr), to.len) == 0) {
        connected();
        return true;
    }
    if (errno == EINPROGRESS) {
        // The connecting phase makes poll_events() ask for POLLOUT, which is how the end of the
        // attempt is noticed.
        interest_changed();
        return true;
    }
    // Saved before close(), which may change errno.
    err = errno;
    ::close(fd_);
    fd_ = -1;
    note("CONNECT-FAILED", numeric(to));
    return false;
}

void NetSerialPort::connected() {
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // frames are small
    // The peer is asked of the socket because on_ready() also comes here, without knowing which
    // address was being tried.
    SocketAddress peer;
    peer.len = sizeof peer.addr;
    ::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer.addr), &peer.len);
    note("CONNECTED", numeric(peer));
    if (address_.protocol == NetProtocol::rfc2217) {
        phase_ = Phase::negotiating;
        client_.emplace(baud_);
        // The offer is only queued here. It goes out when the server first speaks or when the hold
        // runs out, whichever comes first.
        control_out_ = client_->start();
        for (const auto& [what, detail] : client_->take_notes()) note(what, detail);
        offer_held_until_ = pump_->clock().now_us() + net_offer_hold_us;
    } else {
        phase_ = Phase::open;
    }
    interest_changed();
}

short NetSerialPort::poll_events() const {
    const bool suspended = client_ && client_->output_suspended();
    // POLLOUT is asked for only when something can go out. An idle socket is nearly always
    // writable, so asking regardless would wake the pump without end. A suspended server holds
    // back the program's data but not the negotiation's bytes.
    const bool to_send =
        phase_ == Phase::connecting ||
        (!offer_held_until_ && (!control_out_.empty() || (!data_out_.empty() && !suspended)));
    return static_cast<short>(POLLIN | (to_send ? POLLOUT : 0));
}

void NetSerialPort::on_ready(short revents) {
    if (fd_ < 0) return;
    if (phase_ == Phase::connecting) {
        if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return;
        int err = 0;
        socklen_t len = sizeof err;
        // Writability alone does not mean success: a refused connection also wakes the poll, and
        // SO_ERROR tells the two apart.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err == 0) {
            connected();
            return;
        }
        ::close(fd_);
        fd_ = -1;
        connect_errno_ = err;
        phase_ = Phase::closed;
        return;
    }
    // Reads whatever revents says, so that a hang-up or socket error shows up as a result of
    // recv(). Reading may close the socket, hence the test before sending.
    read_all();
    if (fd_ >= 0 && (revents & POLLOUT)) send_queued();
}

void NetSerialPort::read_all() {
    std::array<std::uint8_t, 4096> buf{};
    // Reads until the socket is empty. fd_ is tested each time round because take_in() can send,
    // and a failed send closes the socket.
    while (fd_ >= 0) {
        const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
        if (n > 0) {
            // Linux does not keep this option set for good, so it is renewed after each read.
            const int one = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            take_in(std::span(buf.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n == 0)
            close_with(SerialFault::hang_up, 0, "the server closed the connection");
        else
            close_with(SerialFault::hang_up, errno, "");
    }
}

void NetSerialPort::on_due(std::int64_t) {
    // Must be cleared first: send_queued() returns at once while a hold is set.
    offer_held_until_.reset();
    send_queued();
}

void NetSerialPort::take_in(std::span<const std::uint8_t> bytes) {
    offer_held_until_.reset();  // the server has spoken: answer it
    std::vector<std::uint8_t> data;
    if (client_) {
        client_->receive(bytes);
        data = client_->take_data();
        const std::vector<std::uint8_t> answers = client_->take_output();
        control_out_.insert(control_out_.end(), answers.begin(), answers.end());
        for (const auto& [what, detail] : client_->take_notes()) note(what, detail);
        if (const LineStatus s = client_->take_line_status(); s.any()) note_line_status(s);
    } else {
        data.assign(bytes.begin(), bytes.end());
    }
    // Keeps the first 128 bytes of data in all: with 120 held, a read of 20 adds 8. refusal_or()
    // looks here for a server's text.
    for (std::size_t i = 0; i < data.size() && greeting_.size() < greeting_bytes; ++i)
        greeting_ += static_cast<char>(data[i]);
    receive(data);
    if (!control_out_.empty()) send_queued();
}

void NetSerialPort::send_queued() {
    if (offer_held_until_) return;
    // Sends from the front of a queue until it is empty or the socket is full, then drops what was
    // taken: of 100 bytes with 60 accepted, 40 stay for the next POLLOUT.
    auto send_from = [this](std::vector<std::uint8_t>& queue) {
        std::size_t done = 0;
        while (fd_ >= 0 && done < queue.size()) {
            const ssize_t n =
                ::send(fd_, queue.data() + done, queue.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the rest waits
            close_with(SerialFault::hang_up, n < 0 ? errno : EIO, "");
            return;
        }
        if (fd_ >= 0) queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(done));
    };
    send_from(control_out_);
    if (fd_ >= 0 && !(client_ && client_->output_suspended())) send_from(data_out_);
    interest_changed();  // room to write is waited for while bytes remain
}

std::optional<SerialError> NetSerialPort::change_rate(int baud) {
    if (fd_ < 0) return closed_error_;
    if (baud == baud_) return SerialError{};
    baud_ = baud;
    if (raw()) {
        note("RATE", std::to_string(baud) + " bit/s asked for; the line is the server's");
        return SerialError{};
    }
    client_->change_rate(baud);
    const std::vector<std::uint8_t> ask = client_->take_output();
    control_out_.insert(control_out_.end(), ask.begin(), ask.end());
    for (const auto& [what, detail] : client_->take_notes()) note(what, detail);
    send_queued();
    const ComPortClient& c = *client_;
    // The answer arrives through on_ready() while the pump runs, so the port must be registered
    // with that pump during this call. A closed socket ends the wait too.
    const bool settled = pump_->wait_until([&] { return c.settled() || fd_ < 0; },
                                           pump_->clock().now_us() + net_open_timeout_us);
    if (fd_ < 0) return closed_error_;
    if (!settled)
        return SerialError{SerialFault::unreachable, ETIMEDOUT, address_.name,
                           "the server did not confirm the data rate in 3 s"};
    if (c.state() == ComPortClient::State::failed)
        return SerialError{SerialFault::bad_setting, 0, address_.name, c.failure()};
    return SerialError{};
}

SerialError NetSerialPort::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) return closed_error_;
    // Refuses the whole write and queues none of it: with 65000 bytes waiting, 600 more would pass
    // 65536.
    if (data_out_.size() + bytes.size() > max_pending_output)
        return SerialError{SerialFault::io_error, ENOBUFS, address_.name,
                           "the server takes no more data"};
    if (client_)
        client_->encode(bytes, data_out_);
    else
        data_out_.insert(data_out_.end(), bytes.begin(), bytes.end());
    send_queued();
    // Success means the bytes were queued or sent, not that the server has received them.
    return fd_ < 0 ? closed_error_ : SerialError{};
}

SerialError NetSerialPort::refusal_or(SerialError e) const {
    if (const auto refusal = server_refusal(greeting_))
        return SerialError{*refusal, 0, address_.name,
                           "the server says \"" + first_line(greeting_) + "\""};
    return e;
}

void NetSerialPort::close_with(SerialFault fault, int err, std::string detail) {
    // A second call does nothing, so the first reason for closing is the one kept.
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    interest_changed();
    // Read before it is overwritten, since the last line needs to know whether the port had been
    // open.
    const Phase was = phase_;
    phase_ = Phase::closed;
    closed_error_ = refusal_or(SerialError{fault, err, address_.name, std::move(detail)});
    note("DISCONNECT", closed_error_.describe());
    if (was == Phase::open) latch_error(closed_error_);
}

}  // namespace host
