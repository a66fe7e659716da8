#pragma once
// A TCP server socket on the event pump, and the address it is given as "HOST:PORT". Accepted
// connections are handed over at once, non-blocking and closed on exec; the listener never
// waits for a client.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/event_pump.h"
#include "host/core/result.h"
#include "host/core/unique_fd.h"

namespace host {

struct HostPort {
    std::string host;  // a numeric IPv4 or IPv6 address (without brackets) or a name
    int port = 0;      // 0 to 65535; 0 asks the system for a free port
};

// "127.0.0.1:4533", "[::1]:4533", "localhost:4533". Empty when it is not of that form.
std::optional<HostPort> parse_host_port(std::string_view text);

class TcpListener final : public Source {
  public:
    using Accepted = std::function<void(UniqueFd fd, std::string peer)>;

    // Binds and listens; the address must resolve to one the machine has. The host must be
    // named: an empty one would mean every address of the machine, which a user names
    // (0.0.0.0, ::) when it is wanted.
    // Else why not, one line for the user: "cannot listen on 127.0.0.1:4533: Address already
    // in use".
    static Result<std::unique_ptr<TcpListener>> listen(const HostPort& where);
    ~TcpListener() override = default;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    void on_accept(Accepted f) { accepted_ = std::move(f); }
    // The port bound (the system's choice when 0 was asked for) and the address as "HOST:PORT".
    int port() const { return port_; }
    const std::string& address() const { return address_; }

    int poll_fd() const override { return fd_.get(); }
    void on_ready(short revents) override;
    bool tells_changes() const override { return true; }  // one socket for its lifetime

    // Made by listen() only.
    class Key {
        friend class TcpListener;
        Key() = default;
    };
    TcpListener(Key, UniqueFd fd, int port, std::string address);

  private:
    UniqueFd fd_;
    UniqueFd spare_;  // given up for a moment to turn a client away when out of descriptors
    int port_;
    std::string address_;
    Accepted accepted_;
};

// "127.0.0.1:51234" or "[::1]:51234" of a socket's peer or own address.
std::string peer_name(int fd);

}  // namespace host
