#pragma once
// The client side of the Telnet COM-PORT-OPTION (RFC 2217), the part that works with real
// servers: it offers WILL COM-PORT-OPTION, takes BINARY both ways and SUPPRESS-GO-AHEAD and
// refuses every other option; once the server agrees it sets the data rate, 7 data bits, even
// parity, 1 stop bit and no flow control, asks for the line-state notifications (overrun,
// parity, framing, break), raises DTR and RTS and purges the server's buffers. The five line
// settings are each checked against the server's answer; DTR, RTS and the purge are not
// waited for, since some servers never answer them. A server that refuses the option leaves
// the line as the server has set it: the bytes then go as they are ("raw").
//
// Pure: bytes in, bytes out. The network port feeds it what the socket reads and sends what
// it gives back.
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/net/telnet.h"
#include "host/serial/serial_port.h"

namespace host {

// Sub-commands of the option, as the client sends them; the server answers with 100 added.
namespace com_port {
inline constexpr std::uint8_t signature = 0, set_baudrate = 1, set_datasize = 2, set_parity = 3,
                              set_stopsize = 4, set_control = 5, notify_linestate = 6,
                              notify_modemstate = 7, flowcontrol_suspend = 8,
                              flowcontrol_resume = 9, set_linestate_mask = 10,
                              set_modemstate_mask = 11, purge_data = 12;
inline constexpr std::uint8_t server_offset = 100;
inline constexpr std::uint8_t parity_even = 3;
inline constexpr std::uint8_t control_no_flow = 1, control_dtr_on = 8, control_rts_on = 11;
inline constexpr std::uint8_t purge_both = 3;
// Line-state bits.
inline constexpr std::uint8_t ls_overrun = 0x02, ls_parity = 0x04, ls_framing = 0x08,
                              ls_break = 0x10;
}  // namespace com_port

class ComPortClient final : private telnet::Handler {
  public:
    enum class State {
        offering,  // WILL COM-PORT-OPTION sent, no answer yet
        setting,   // the server agreed; the line settings are on their way
        ready,     // every setting confirmed
        raw,       // the server refused the option: the line is the server's
        failed,    // the server set another value than the one asked for (see failure())
    };
    using Note = std::pair<std::string, std::string>;  // what, detail

    explicit ComPortClient(int baud) : baud_(baud) {}

    // The offer, to send as soon as the connection is made.
    std::vector<std::uint8_t> start();
    // What the server sent; afterwards take_data() has the data bytes among it and
    // take_output() the answers to send back.
    void receive(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> take_data() { return std::exchange(data_, {}); }
    std::vector<std::uint8_t> take_output() { return std::exchange(output_, {}); }
    // Asks the server for another data rate once the line is set up (nothing is sent on a
    // line that is the server's); the negotiation is then unsettled until the answer comes.
    void change_rate(int baud);
    // The program's bytes as they go on the connection: IAC doubled, and a carriage return
    // followed by NUL while this side is not in binary mode.
    void encode(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) const;

    State state() const { return state_; }
    // Whether the negotiation is over, one way or the other.
    bool settled() const { return state_ != State::offering && state_ != State::setting; }
    const std::string& failure() const { return failure_; }
    // Line errors the server has notified since the last call.
    LineStatus take_line_status() { return std::exchange(line_status_, {}); }
    // The server asked for a pause in what is sent to it (FLOWCONTROL-SUSPEND).
    bool output_suspended() const { return suspended_; }
    // For the trace: the negotiation in hex, and what became of it.
    std::vector<Note> take_notes() { return std::exchange(notes_, {}); }

  private:
    void data(std::span<const std::uint8_t> bytes) override;
    void negotiation(std::uint8_t verb, std::uint8_t option) override;
    void subnegotiation(std::uint8_t option, std::span<const std::uint8_t> body) override;
    void other(std::span<const std::uint8_t> bytes) override;

    void send_verb(std::uint8_t verb, std::uint8_t option);
    void send_sub(std::uint8_t code, std::span<const std::uint8_t> value);
    void send_settings();
    void answer(std::uint8_t code, std::span<const std::uint8_t> value);
    void confirm(int which, bool as_asked, const std::string& what_was_set);
    void note(std::string what, std::string detail);

    // The line settings checked, one bit each.
    static constexpr int baud_bit = 1, size_bit = 2, parity_bit = 4, stop_bit = 8, flow_bit = 16;
    static constexpr int all_settings = 31;

    int baud_;
    State state_ = State::offering;
    std::string failure_;
    int confirmed_ = 0;
    bool us_binary_ = false, him_binary_ = false, us_sga_ = false, him_sga_ = false;
    bool suspended_ = false;
    bool last_was_cr_ = false;  // received, while the server is not in binary mode
    LineStatus line_status_;
    telnet::Parser parser_;
    std::vector<std::uint8_t> data_, output_;
    std::vector<Note> notes_;
};

}  // namespace host
