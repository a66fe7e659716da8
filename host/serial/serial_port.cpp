/*
 * Holds the part of a serial port that does not depend on the device: the receive buffer, latched
 * faults, the wake-up thresholds of an awaited reply, and trace notes. Derived ports push bytes in
 * through receive(), which also moves the thresholds on; the program takes bytes and faults out,
 * and taking a fault clears it.
 */
#include "host/serial/serial_port.h"

#include <algorithm>
#include <cstring>

#include "host/serial/port_name.h"

namespace host {
namespace {

// An opening tells a few dozen events at most; a port that is never traced keeps no more.
constexpr std::size_t max_early_notes = 64;

}  // namespace

std::size_t SerialPort::read(std::span<std::uint8_t> out) {
    std::size_t n = 0;
    while (n < out.size() && !rx_.empty()) {
        out[n++] = rx_.front();
        rx_.pop_front();
    }
    return n;
}

std::optional<std::uint8_t> SerialPort::read_byte() {
    if (rx_.empty()) return std::nullopt;
    std::uint8_t b = rx_.front();
    rx_.pop_front();
    return b;
}

SerialError SerialPort::take_error() {
    // Clearing the member lets latch_error() accept a new fault; until then it keeps the first
    // one.
    SerialError e = std::move(error_);
    error_ = SerialError{};
    return e;
}

LineStatus SerialPort::take_line_status() {
    LineStatus s = status_;
    status_ = LineStatus{};
    return s;
}

void SerialPort::expect(std::size_t first, std::size_t whole) {
    // Keeps the first threshold within the whole: expect(10, 4) waits for 4. Bytes already in the
    // buffer do not count towards the reply.
    first_ = std::min(first, whole);
    whole_ = whole;
    got_ = 0;
    follow_expectation();
}

void SerialPort::expect_nothing() {
    first_ = whole_ = got_ = 0;
    // The wake count must drop to 0 before the device is read, since a device still waiting for a
    // threshold may not give up fewer bytes.
    follow_expectation();
    take_in_device();
}

void SerialPort::follow_expectation() {
    // The count is what is still lacking to the next threshold. After expect(5, 12) it is 5; with
    // 3 bytes in, 2; with 5 in, 7; with 12 in, 0.
    std::size_t want = 0;
    if (got_ < first_)
        want = first_ - got_;
    else if (got_ < whole_)
        want = whole_ - got_;
    // The device is told only of a change, as this runs for each piece received while a reply is
    // awaited.
    if (want != wake_count_) {
        wake_count_ = want;
        set_wake_count(want);
    }
}

void SerialPort::receive(std::span<const std::uint8_t> bytes) {
    // Counts bytes that are then dropped too: they have left the device, so waiting for them again
    // would stall the reply.
    got_ += bytes.size();
    if (whole_ > 0) follow_expectation();
    for (std::uint8_t b : bytes) {
        if (rx_.size() >= rx_capacity_) {
            // A full buffer keeps its older bytes and loses the new ones.
            status_.buffer_overflow = true;
            continue;
        }
        rx_.push_back(b & 0x7F);
    }
}

void SerialPort::note_line_status(const LineStatus& s) {
    // Faults add up until take_line_status(), so a later clean report does not hide an earlier
    // one.
    status_.overrun |= s.overrun;
    status_.framing |= s.framing;
    status_.parity |= s.parity;
    status_.brk |= s.brk;
    status_.buffer_overflow |= s.buffer_overflow;
}

void SerialPort::set_note_sink(NoteSink sink) {
    note_sink_ = std::move(sink);
    // An empty sink turns the handing over off; notes kept so far stay for the next real one.
    if (!note_sink_) return;
    for (const auto& [what, detail] : early_notes_) note_sink_(what, detail);
    early_notes_.clear();
}

void SerialPort::note(std::string_view what, std::string_view detail) const {
    if (note_sink_) {
        note_sink_(what, detail);
    } else if (early_notes_.size() < max_early_notes) {
        early_notes_.emplace_back(what, detail);
    }
}

std::string SerialError::describe() const {
    // The detail wins over the error number; with neither, the sentence simply ends without a
    // reason.
    const std::string reason = !detail.empty() ? ": " + detail
                               : os_errno      ? std::string(": ") + std::strerror(os_errno)
                                               : "";
    switch (fault) {
        case SerialFault::none:
            return "no error";
        case SerialFault::no_device:
            // The hint about serial device paths would not help with a network address.
            if (is_network_name(device)) return "cannot open " + device + reason;
            return "cannot open " + device + reason +
                   " (set MX8K_COM1 or MX8K_COM2 to the serial device, for example /dev/ttyUSB0)";
        case SerialFault::not_a_tty:
            return device + " is not a serial device" + reason;
        case SerialFault::busy:
            return device + " is in use by another program" + reason;
        case SerialFault::permission:
            return "cannot open " + device + reason +
                   " (the user may need to be in the dialout group: sudo usermod -aG dialout "
                   "$USER, then log in again)";
        case SerialFault::bad_setting:
            return device + " refuses the line settings" + reason;
        case SerialFault::io_error:
            return "serial line error on " + device + reason;
        case SerialFault::hang_up:
            return device + " hung up" + (detail.empty() ? " (the device went away)" : "") + reason;
        case SerialFault::bad_name:
            // Without a device the detail is the whole message, as serial_device_for() fills it:
            // "MX8K_COM1 is set but empty".
            return device.empty() ? detail : "bad port name " + device + reason;
        case SerialFault::unreachable:
            return "cannot connect to " + device + reason;
    }
    return "serial error";
}

}  // namespace host
