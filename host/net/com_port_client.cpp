/*
 * Runs the client's half of the negotiation as a state machine over byte buffers. receive() hands
 * the server's bytes to the parser, which calls back data(), negotiation(), subnegotiation() and
 * other(); these fill data_, output_ and notes_, which the caller empties with the take functions.
 * The state goes from offering to setting when the server agrees, and on to ready once confirm()
 * has gathered all five setting bits; a refusal leads to raw, a differing value to failed. Nothing
 * is sent from here, so the caller has to collect take_output() after receive() and change_rate().
 */
#include "host/net/com_port_client.h"

#include <array>

namespace host {
namespace {

using namespace telnet;

// Bytes 0D FF give "0D FF". The space goes in front of each byte but the first, so an empty span
// gives an empty string.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (std::uint8_t b : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[b >> 4];
        s += digits[b & 0x0F];
    }
    return s;
}

// The numbers are the option's own. One outside 1 to 5 is shown as it is, so that the failure text
// still tells what the server sent.
std::string parity_name(int p) {
    switch (p) {
        case 1:
            return "none";
        case 2:
            return "odd";
        case 3:
            return "even";
        case 4:
            return "mark";
        case 5:
            return "space";
        default:
            return std::to_string(p);
    }
}

// The value is a code, not a count: 3 stands for one and a half stop bits.
std::string stop_name(int s) {
    return s == 1 ? "1" : s == 2 ? "2" : s == 3 ? "1.5" : std::to_string(s);
}

std::string flow_name(int f) {
    return f == 1 ? "none" : f == 2 ? "XON/XOFF" : f == 3 ? "hardware" : std::to_string(f);
}

}  // namespace

std::vector<std::uint8_t> ComPortClient::start() {
    // The offer is queued and taken out again at once, so the caller holds the only copy and must
    // send it.
    send_verb(will, opt_com_port);
    return take_output();
}

void ComPortClient::change_rate(int baud) {
    // In the offering, raw and failed states the call does nothing at all: baud_ keeps its value
    // too.
    if (state_ != State::ready && state_ != State::setting) return;
    baud_ = baud;
    // The other four bits stay set. From ready, confirmed_ goes from 31 to 30, and one matching
    // rate answer brings it back to 31 and the state to ready.
    confirmed_ &= ~baud_bit;
    state_ = State::setting;
    const auto b = static_cast<std::uint32_t>(baud);
    // The rate travels as four bytes, highest first: 9600 is 0x2580 and goes as 00 00 25 80.
    const std::array<std::uint8_t, 4> rate{
        static_cast<std::uint8_t>(b >> 24), static_cast<std::uint8_t>(b >> 16),
        static_cast<std::uint8_t>(b >> 8), static_cast<std::uint8_t>(b)};
    send_sub(com_port::set_baudrate, rate);
}

void ComPortClient::receive(std::span<const std::uint8_t> bytes) {
    parser_.feed(bytes, *this);
}

// Bytes FF 0D become FF FF 0D 00 outside binary mode and FF FF 0D in it. The mode is read at the
// time of the call, so the same input can encode differently before and after the server's DO
// BINARY.
void ComPortClient::encode(std::span<const std::uint8_t> bytes,
                           std::vector<std::uint8_t>& out) const {
    for (std::uint8_t b : bytes) {
        out.push_back(b);
        if (b == iac) out.push_back(iac);
        if (b == '\r' && !us_binary_) out.push_back(0);
    }
}

void ComPortClient::data(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        // Outside binary mode a carriage return travels as CR NUL.
        if (b == 0 && last_was_cr_ && !him_binary_) {
            last_was_cr_ = false;
            continue;
        }
        // Kept in a member because CR and its NUL may come in two separate calls. Only one NUL is
        // dropped for each CR: 0D 00 00 leaves 0D 00.
        last_was_cr_ = b == '\r';
        data_.push_back(b);
    }
}

void ComPortClient::note(std::string what, std::string detail) {
    notes_.emplace_back(std::move(what), std::move(detail));
}

void ComPortClient::send_verb(std::uint8_t verb, std::uint8_t option) {
    const std::array<std::uint8_t, 3> cmd{iac, verb, option};
    output_.insert(output_.end(), cmd.begin(), cmd.end());
    note("TELNET>", hex(cmd));
}

void ComPortClient::send_sub(std::uint8_t code, std::span<const std::uint8_t> value) {
    // The IACs of the frame are put in by hand because they must go out single. The code and the
    // value pass through append_escaped(), since a 255 among them would otherwise read as the
    // start of a command.
    std::vector<std::uint8_t> cmd{iac, sb, opt_com_port};
    const std::array<std::uint8_t, 1> c{code};
    append_escaped(cmd, c);
    append_escaped(cmd, value);
    cmd.push_back(iac);
    cmd.push_back(se);
    output_.insert(output_.end(), cmd.begin(), cmd.end());
    note("TELNET>", hex(cmd));
}

// Queues nine sub-commands in one go, without waiting between them. The first five are the ones
// that have a bit in confirmed_.
void ComPortClient::send_settings() {
    using namespace com_port;
    const auto b = static_cast<std::uint32_t>(baud_);
    const std::array<std::uint8_t, 4> rate{
        static_cast<std::uint8_t>(b >> 24), static_cast<std::uint8_t>(b >> 16),
        static_cast<std::uint8_t>(b >> 8), static_cast<std::uint8_t>(b)};
    send_sub(set_baudrate, rate);
    const std::array<std::uint8_t, 1> seven{7}, even{parity_even}, one{1}, no_flow{control_no_flow},
        mask{ls_overrun | ls_parity | ls_framing | ls_break}, dtr{control_dtr_on},
        rts{control_rts_on}, purge{purge_both};
    send_sub(set_datasize, seven);
    send_sub(set_parity, even);
    send_sub(set_stopsize, one);
    send_sub(set_control, no_flow);
    send_sub(set_linestate_mask, mask);
    // DTR and RTS share the set_control code with the flow control. Their values, 8 and 11, lie
    // outside 1 to 3, so an answer echoing them is passed over in answer().
    send_sub(set_control, dtr);
    send_sub(set_control, rts);
    send_sub(purge_data, purge);
}

void ComPortClient::negotiation(std::uint8_t verb, std::uint8_t option) {
    const std::array<std::uint8_t, 3> cmd{iac, verb, option};
    note("TELNET<", hex(cmd));
    // True just for the first answer to the offer. A repeated DO finds the state already changed,
    // so the settings are not sent twice.
    const bool offered_com_port = state_ == State::offering;
    switch (verb) {
        case do_:
            if (option == opt_com_port) {
                if (offered_com_port) {  // the answer to the offer: no reply
                    state_ = State::setting;
                    send_settings();
                }
            } else if (option == opt_binary || option == opt_sga) {
                bool& on = option == opt_binary ? us_binary_ : us_sga_;
                // A reply goes out only when the mode changes. Confirming a mode already on could
                // make both sides acknowledge each other without end.
                if (!on) {
                    on = true;
                    send_verb(will, option);
                }
            } else {
                send_verb(wont, option);
            }
            break;
        case dont:
            if (option == opt_com_port && offered_com_port) {
                state_ = State::raw;
                note("RAW",
                     "the server refuses COM-PORT-OPTION: the bytes go as they are, at "
                     "the line settings of the server");
            } else if (option == opt_binary && us_binary_) {
                // From here on encode() adds a NUL after each carriage return again.
                us_binary_ = false;
                send_verb(wont, option);
            } else if (option == opt_sga && us_sga_) {
                us_sga_ = false;
                send_verb(wont, option);
            }
            break;
        case will:
            if (option == opt_binary || option == opt_sga) {
                bool& on = option == opt_binary ? him_binary_ : him_sga_;
                if (!on) {
                    on = true;
                    send_verb(do_, option);
                }
            } else {
                // This takes in a WILL for the COM-PORT option too: it is this side that offers
                // it, not the server.
                send_verb(dont, option);
            }
            break;
        case wont:
            if (option == opt_binary && him_binary_) {
                // data() goes back to dropping the NUL after a carriage return.
                him_binary_ = false;
                send_verb(dont, option);
            } else if (option == opt_sga && him_sga_) {
                him_sga_ = false;
                send_verb(dont, option);
            }
            break;
        default:
            break;
    }
}

void ComPortClient::subnegotiation(std::uint8_t option, std::span<const std::uint8_t> body) {
    // The frame is put together again from its parts, so that the trace shows it whole, with its
    // framing bytes.
    std::vector<std::uint8_t> cmd{iac, sb, option};
    append_escaped(cmd, body);
    cmd.push_back(iac);
    cmd.push_back(se);
    note("TELNET<", hex(cmd));
    // Codes below 100 are the client's own numbering and are ignored. A server code of 101 becomes
    // 1, set_baudrate. The check for an empty body must come before body[0] is read.
    if (option != opt_com_port || body.empty() || body[0] < com_port::server_offset) return;
    answer(static_cast<std::uint8_t>(body[0] - com_port::server_offset), body.subspan(1));
}

void ComPortClient::other(std::span<const std::uint8_t> bytes) {
    note("TELNET<", hex(bytes));
}

void ComPortClient::confirm(int which, bool as_asked, const std::string& what_was_set) {
    // Answers that come outside the setting state change nothing, so after a failure the first
    // reason is kept.
    if (state_ != State::setting) return;
    if (!as_asked) {
        state_ = State::failed;
        failure_ = "the server set " + what_was_set;
        return;
    }
    // Setting a bit twice does no harm, so a server may repeat an answer. The bits 1, 2, 4, 8 and
    // 16 add up to 31, whatever order they come in.
    confirmed_ |= which;
    if (confirmed_ == all_settings) state_ = State::ready;
}

void ComPortClient::answer(std::uint8_t code, std::span<const std::uint8_t> value) {
    using namespace com_port;
    // A value that is not exactly one byte becomes -1 and is passed over by the cases that test v;
    // the setting then stays unconfirmed.
    const int v = value.size() == 1 ? value[0] : -1;
    switch (code) {
        case set_baudrate:
            if (value.size() == 4) {
                // Each byte is widened before its shift: a plain byte would become a signed int,
                // and a high bit shifted by 24 would land in its sign.
                const std::uint32_t rate = (std::uint32_t{value[0]} << 24) |
                                           (std::uint32_t{value[1]} << 16) |
                                           (std::uint32_t{value[2]} << 8) | value[3];
                confirm(baud_bit, rate == static_cast<std::uint32_t>(baud_),
                        std::to_string(rate) + " bit/s, not " + std::to_string(baud_));
            }
            break;
        case set_datasize:
            if (v >= 0) confirm(size_bit, v == 7, std::to_string(v) + " data bits, not 7");
            break;
        case set_parity:
            if (v >= 0)
                confirm(parity_bit, v == parity_even,
                        "parity " + parity_name(v) + ", not " + parity_name(parity_even));
            break;
        case set_stopsize:
            if (v >= 0) confirm(stop_bit, v == 1, stop_name(v) + " stop bits, not 1");
            break;
        case set_control:
            // The same answer code serves DTR, RTS and the rest: the flow control's own
            // values are 1 to 3 (outbound, or both ways).
            if (v >= 1 && v <= 3)
                confirm(flow_bit, v == control_no_flow,
                        "flow control " + flow_name(v) + ", not " + flow_name(control_no_flow));
            break;
        case notify_linestate:
            if (v >= 0) {
                // Errors add up until take_line_status() clears them, so a later clean notice does
                // not hide an earlier error. A value of 0x0A sets overrun and framing.
                LineStatus s;
                s.overrun = (v & ls_overrun) != 0;
                s.parity = (v & ls_parity) != 0;
                s.framing = (v & ls_framing) != 0;
                s.brk = (v & ls_break) != 0;
                line_status_.overrun |= s.overrun;
                line_status_.parity |= s.parity;
                line_status_.framing |= s.framing;
                line_status_.brk |= s.brk;
            }
            break;
        case flowcontrol_suspend:
            // This only records the wish: encode() and the command queue go on as before, and the
            // caller has to heed output_suspended().
            suspended_ = true;
            break;
        case flowcontrol_resume:
            suspended_ = false;
            break;
        default:  // modem state, the masks, the purge, the signature: nothing to do
            break;
    }
}

}  // namespace host
