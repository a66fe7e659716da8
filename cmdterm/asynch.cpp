/*
 * Serves numbered serial ports over the platform's devices, answering nearly every request with a
 * result code. A port is opened by open_a2, given its line settings by setop_a2, used through
 * wrtst_a1 and rdch_a1, and released by close_a2. Received bytes gather in the device; line errors
 * are folded into the port's pending status, which input_waiting only looks at and rdch_a1 reports
 * and clears. The open ports share one budget of queue memory. Port numbers start at 1, the arrays
 * behind them at 0.
 */
#include "cmdterm/asynch.h"

#include <algorithm>
#include <new>
#include <utility>

namespace cmdterm {

namespace code = asynch_code;

struct Asynch::Port {
    host::OpenPort device;  // empty when reopening at a new rate failed
    // Kept because setop_a2 needs the same receive size when it opens the device again.
    std::size_t rx_size = 0;
    // The share of the common budget that close_a2 gives back.
    std::size_t queue_bytes = 0;
    int rate = 0;
    // Line status bits collected but not yet reported by rdch_a1.
    std::uint16_t pending_status = 0;
};

namespace {

bool yes_or_no(std::int16_t v) {
    return v == 0 || v == 1;
}

bool in_baud_table(std::int16_t rate) {
    return std::find(baud_table.begin(), baud_table.end(), rate) != baud_table.end();
}

bool valid_port_number(int port) {
    return port >= 1 && port <= Asynch::max_port;
}

// The ports this machine has a device for.
bool has_device(int port) {
    return port == 1 || port == 2;
}

}  // namespace

Asynch::Asynch(host::EventPump& pump, host::SerialOpener& opener, std::size_t queue_memory)
    : pump_(pump), opener_(opener), queue_memory_free_(queue_memory) {}

// Defined here, where Port is complete, because the header only declares it and unique_ptr needs
// the full type to delete it.
Asynch::~Asynch() = default;

// Null means a bad number or a port not open. A port that is returned may still have an empty
// device, so callers that touch the line test that too.
Asynch::Port* Asynch::open_port(int port) const {
    return valid_port_number(port) ? ports_[port - 1].get() : nullptr;
}

// Records the reason and turns the fault into a code: a bad name gives 212 when opening (200 + 12)
// and 232 when reopening (220 + 12). The port must already be checked, since it indexes errors_
// directly.
int Asynch::device_fault(int base, int port, const host::SerialError& e) {
    errors_[port - 1] = e.describe();
    switch (e.fault) {
        case host::SerialFault::bad_name:
            return base + code::bad_name_fault;
        case host::SerialFault::unreachable:  // as a device that is not there
            return base + static_cast<int>(host::SerialFault::no_device);
        default:
            return base + static_cast<int>(e.fault);
    }
}

int Asynch::open_a2(int port, int rx_size, int tx_size, int option1, int /*option2*/) {
    if (!valid_port_number(port)) return code::bad_port;
    if (rx_size < 8) return code::bad_rx_size;
    if (tx_size < 8) return code::bad_tx_size;
    if (option1 < 0 || option1 > 7) return code::bad_option;
    // Each size is widened before the addition, so two large int values cannot overflow it. With
    // the default 65536 bytes, a port of 1024 + 512 leaves 64000 for the others.
    const std::size_t queue_bytes =
        static_cast<std::size_t>(rx_size) + static_cast<std::size_t>(tx_size);
    if (queue_bytes > queue_memory_free_) return code::no_memory;

    // The argument refusals above return before this, so they leave the port's earlier error text
    // as it was.
    std::string& error = errors_[port - 1];
    error.clear();
    if (!has_device(port)) {
        error = "this machine has no device for COM" + std::to_string(port) +
                " (ports 1 and 2 are set by MX8K_COM1 and MX8K_COM2)";
        return code::no_such_port;
    }
    if (ports_[port - 1]) {
        error = "COM" + std::to_string(port) + " is already open";
        return code::already_open;
    }

    std::unique_ptr<Port> p;
    try {
        p = std::make_unique<Port>();
    } catch (const std::bad_alloc&) {
        return code::no_memory;
    }
    host::SerialError e;
    auto device = opener_.open(port, start_up_rate, static_cast<std::size_t>(rx_size), e);
    if (!device) return device_fault(code::device_fault_base, port, e);
    p->device = host::OpenPort(pump_, std::move(device));
    p->rx_size = static_cast<std::size_t>(rx_size);
    p->queue_bytes = queue_bytes;
    p->rate = start_up_rate;
    // The budget is charged only once the device is open, so the failures above have nothing to
    // give back.
    queue_memory_free_ -= queue_bytes;
    ports_[port - 1] = std::move(p);
    return code::ok;
}

int Asynch::setop_a2(int port, const option_rec& o) {
    if (!valid_port_number(port)) return code::bad_port;
    Port* p = open_port(port);
    if (!p) {
        errors_[port - 1] = "COM" + std::to_string(port) + " is not open";
        return code::not_open;
    }
    if (!in_baud_table(o.baud_rate)) return code::bad_rate;
    if (o.parity < 0 || o.parity > 2) return code::bad_parity;
    if (o.data_bits < 5 || o.data_bits > 8) return code::bad_data_bits;
    if (o.stop_bits < 1 || o.stop_bits > 2) return code::bad_stop_bits;
    if (!yes_or_no(o.remote_flow_ctrl)) return code::bad_remote_flow_ctrl;
    if (!yes_or_no(o.local_flow_ctrl)) return code::bad_local_flow_ctrl;
    if (!yes_or_no(o.bit_trimming)) return code::bad_bit_trimming;
    if (!yes_or_no(o.bit_forcing)) return code::bad_bit_forcing;
    if (!yes_or_no(o.require_cts)) return code::bad_require_cts;
    if (o.break_time < 1 || o.break_time > 255) return code::bad_break_time;

    // The device carries the controller's line only. Received characters have 7 bits anyway,
    // so trimming the top bit is carried either way; the break time matters only for sending
    // a break, which the kit does not offer.
    if (o.parity != 2 || o.data_bits != 7 || o.stop_bits != 1 || o.remote_flow_ctrl != 0 ||
        o.local_flow_ctrl != 0 || o.bit_forcing != 0 || o.require_cts != 0) {
        errors_[port - 1] =
            "the serial device carries only 7 data bits, even parity, 1 stop bit and no flow "
            "control";
        return code::format_not_carried;
    }

    // An empty result from change_rate means the port cannot change rate while open, and the
    // reopening below takes over. A result holding a fault ends the call with the old rate still
    // recorded; one holding no fault records the new rate, so the reopening is skipped.
    if (o.baud_rate != p->rate && p->device) {
        // A network port changes its rate on the connection it has.
        if (const auto changed = p->device->change_rate(o.baud_rate)) {
            if (*changed) return device_fault(code::reopen_fault_base, port, *changed);
            p->rate = o.baud_rate;
        }
    }
    // A missing device also leads here, so after a failed reopening another setop_a2 tries again
    // even at the recorded rate.
    if (o.baud_rate != p->rate || !p->device) {
        // The lock on the device must be given up before it can be taken again.
        p->device.reset();
        // Errors gathered on the old device must not be reported as errors of the new one.
        p->pending_status = 0;
        host::SerialError e;
        auto device = opener_.open(port, o.baud_rate, p->rx_size, e);
        // On failure the port stays open without a device: writing and reading answer not_open,
        // while open_a2 still answers already_open until close_a2 is called.
        if (!device) return device_fault(code::reopen_fault_base, port, e);
        p->device = host::OpenPort(pump_, std::move(device));
        p->rate = o.baud_rate;
    }
    return code::ok;
}

int Asynch::wrtst_a1(int port, std::uint16_t count, const std::uint8_t* bytes,
                     std::uint16_t& written) {
    // Set before any check, so every refusal or failed write reports 0 bytes; success reports the
    // full count.
    written = 0;
    if (!valid_port_number(port)) return code::bad_port;
    Port* p = open_port(port);
    if (!p || !p->device) return code::not_open;
    if (count == 0) return code::ok;
    const host::SerialError e = p->device->write(std::span(bytes, count));
    if (e) return device_fault(code::device_fault_base, port, e);
    written = count;
    return code::ok;
}

// Adds the device's line errors to the pending bits, so conditions seen over several calls are
// reported together. The caller must make sure the device is there.
void Asynch::collect_status(int port, Port& p) {
    const host::LineStatus s = p.device->take_line_status();
    if (s.parity) p.pending_status |= line_status::parity;
    if (s.overrun || s.buffer_overflow) p.pending_status |= line_status::overrun;
    if (s.framing) p.pending_status |= line_status::framing;
    if (s.brk) p.pending_status |= line_status::brk;
    if (p.device->has_error()) {
        const host::SerialError e = p.device->take_error();
        // A failed read, or the other end gone (a device, a server that closed the connection).
        p.pending_status |= e.fault == host::SerialFault::io_error ? line_status::read_failed
                                                                   : line_status::hang_up;
        errors_[port - 1] = e.describe();
        // Faults other than a failed read or a plain hang-up all set the hang_up bit, so their
        // text is kept apart for take_hang_up_reason.
        if (e.fault != host::SerialFault::io_error && e.fault != host::SerialFault::hang_up)
            hang_up_reasons_[port - 1] = e.describe();
    }
}

bool Asynch::input_waiting(int port) {
    Port* p = open_port(port);
    if (!p || !p->device) return false;
    // What is taken from the device here stays in pending_status, so asking first loses no error
    // for the rdch_a1 that follows.
    collect_status(port, *p);
    return p->pending_status != 0 || p->device->bytes_waiting() > 0;
}

int Asynch::rdch_a1(int port, std::uint8_t& ch, std::uint16_t& count, std::uint16_t& status) {
    status = 0;
    count = 0;
    if (!valid_port_number(port)) return code::bad_port;
    Port* p = open_port(port);
    if (!p || !p->device) return code::not_open;
    // The pump is polled only when the buffer is empty; bytes already waiting are handed out
    // without it.
    if (p->device->bytes_waiting() == 0) pump_.poll_now();  // take in what has just arrived
    collect_status(port, *p);
    // Errors go ahead of characters: ch is left untouched, count tells how many bytes wait, and
    // clearing the bits lets the next call reach them.
    if (p->pending_status != 0) {
        status = p->pending_status;
        p->pending_status = 0;
        count =
            static_cast<std::uint16_t>(std::min<std::size_t>(p->device->bytes_waiting(), 0xFFFF));
        return code::status_only;
    }
    const auto b = p->device->read_byte();
    if (!b) return code::nothing_waiting;
    ch = *b;
    // Counted after the byte is taken, so the last one gives 0. The cap matters because 65536
    // waiting bytes would otherwise wrap to 0 in 16 bits.
    count = static_cast<std::uint16_t>(std::min<std::size_t>(p->device->bytes_waiting(), 0xFFFF));
    return code::ok;
}

int Asynch::close_a2(int port) {
    if (!valid_port_number(port)) return code::bad_port;
    std::unique_ptr<Port>& p = ports_[port - 1];
    if (!p) return code::not_open;
    // Must come before the reset, which destroys the Port holding the figure.
    queue_memory_free_ += p->queue_bytes;
    p.reset();  // unregisters the device from the pump and closes it
    return code::ok;
}

std::string Asynch::error_text(int port) const {
    return valid_port_number(port) ? errors_[port - 1] : std::string();
}

std::string Asynch::take_hang_up_reason(int port) {
    if (!valid_port_number(port)) return {};
    // The exchange leaves an empty string behind, so each reason is handed out once.
    return std::exchange(hang_up_reasons_[port - 1], std::string());
}

}  // namespace cmdterm
