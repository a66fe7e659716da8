#pragma once
// A serial port at the other end of a TCP connection, as serial-to-network servers (ser2net,
// terminal servers, network serial adapters) offer them: raw ("tcp://", the bytes as they
// are, the line set up on the server) or Telnet with the COM-PORT-OPTION ("rfc2217://", the
// line set up from here). Nothing blocks: the connection is made, and the line negotiated,
// while the program goes on waiting in its event pump, for 3 s at most.
//
// Faults: a host that is not known is a bad name; a connection refused or not made in time,
// or a server that does not take part in the negotiation, is unreachable; a server that sets
// another line than the one asked for is bad_setting; a connection that drops later is a
// hang-up with the reason. ser2net's texts for a port it cannot give ("Port already in use",
// "Device open failure: ...") come as data before it closes the connection: the bytes are
// received like any others, and the hang-up is reported as the fault they name (busy,
// no_device) with the server's words.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/com_port_client.h"
#include "host/net/net_address.h"
#include "host/serial/serial_port.h"

namespace host {

inline constexpr std::int64_t net_open_timeout_us = 3 * us_per_s;
// How long an rfc2217 client's COM-PORT offer waits for the server to speak first (ser2net
// offers its own options at once, which end the wait).
inline constexpr std::int64_t net_offer_hold_us = 100 * us_per_ms;

class NetSerialPort final : public SerialPort {
  public:
    // Connects (and negotiates, for rfc2217) while the pump goes on serving its other sources,
    // until done or net_open_timeout_us on the pump's clock. The port is registered with the
    // pump only while it is opened; the caller registers it again.
    static std::unique_ptr<NetSerialPort> open(const NetAddress& address, int baud,
                                               std::size_t rx_capacity, EventPump& pump,
                                               SerialError& error);
    ~NetSerialPort() override;
    NetSerialPort(const NetSerialPort&) = delete;
    NetSerialPort& operator=(const NetSerialPort&) = delete;

    SerialError write(std::span<const std::uint8_t> bytes) override;
    // rfc2217: the new rate asked for and its answer waited for (3 s at most); raw: nothing
    // to do, the line is the server's.
    std::optional<SerialError> change_rate(int baud) override;
    int poll_fd() const override { return fd_; }
    // Room to write is waited for too while connecting, or while bytes wait to go.
    short poll_events() const override;
    void on_ready(short revents) override;
    // rfc2217: the moment the held offer goes out if the server has said nothing by then.
    std::optional<std::int64_t> due_us() const override { return offer_held_until_; }
    void on_due(std::int64_t now_us) override;
    // Told wherever the socket, the output waiting or the held offer change.
    bool tells_changes() const override { return true; }

    const std::string& name() const { return address_.name; }
    // Whether the line settings are the server's own (tcp://, or a server that refused
    // COM-PORT-OPTION).
    bool raw() const { return !client_ || client_->state() == ComPortClient::State::raw; }

  private:
    enum class Phase { connecting, negotiating, open, closed };
    NetSerialPort(NetAddress address, int baud, std::size_t rx_capacity);

    bool start_connect(const struct SocketAddress& to, int& err);
    void connected();
    void read_all();
    void take_in(std::span<const std::uint8_t> bytes);
    void send_queued();
    void close_with(SerialFault fault, int err, std::string detail);
    // The fault the server's text names, if it sent one in place of the line's bytes, else e.
    SerialError refusal_or(SerialError e) const;

    NetAddress address_;
    int baud_;
    EventPump* pump_ = nullptr;  // the opener's, for the answer to a change of rate
    int fd_ = -1;
    Phase phase_ = Phase::connecting;
    int connect_errno_ = 0;
    std::optional<ComPortClient> client_;
    std::vector<std::uint8_t> control_out_;  // the negotiation's own bytes, sent first
    std::vector<std::uint8_t> data_out_;     // the program's bytes, encoded
    std::string greeting_;                   // the first bytes received, for a server's text
    // rfc2217: the client's offer waits a moment for the server to speak first. A server
    // that turns the connection away ("Port already in use") writes and closes at once; had
    // our offer reached it unread, its close would be a reset, which can lose its words.
    std::optional<std::int64_t> offer_held_until_;
    SerialError closed_error_;  // why the connection closed
};

}  // namespace host
