#pragma once
// A serial line to the controller: bytes go out at once; bytes that come in are collected by
// the event pump into a receive buffer that the program reads from, with the count of bytes
// waiting. Faults the line reports in the background (a failed read, a hang-up, an overrun,
// a framing error, a break, a full receive buffer) are kept until the program asks.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/core/event_pump.h"

namespace host {

enum class SerialFault {
    none,
    no_device,    // no such device
    not_a_tty,    // the path is not a serial device
    busy,         // another program holds the port
    permission,   // the user may not open it
    bad_setting,  // a rate or line setting the device refuses
    io_error,     // a read or write failed
    hang_up,      // the other end went away (an adapter pulled out, a closed pseudo-terminal)
    bad_name,     // a port name that names nothing: set but empty, a malformed address
    unreachable,  // nothing answers at the port's network address (refused, timed out)
};

struct SerialError {
    SerialError() = default;
    SerialError(SerialFault f, int err, std::string dev, std::string why = {})
        : fault(f), os_errno(err), device(std::move(dev)), detail(std::move(why)) {}

    SerialFault fault = SerialFault::none;
    int os_errno = 0;
    std::string device;
    // What the system's error number cannot say (why a name is refused, what a server
    // answered); shown in place of it when set.
    std::string detail;

    explicit operator bool() const { return fault != SerialFault::none; }
    // One line for the user: what failed, the system's reason and what may help.
    std::string describe() const;
};

// Receive faults since the last time they were taken.
struct LineStatus {
    bool overrun = false;
    bool framing = false;
    bool parity = false;
    bool brk = false;
    bool buffer_overflow = false;  // more bytes arrived than the receive buffer holds
    bool any() const { return overrun || framing || parity || brk || buffer_overflow; }
};

class SerialPort : public Source {
  public:
    explicit SerialPort(std::size_t rx_capacity) : rx_capacity_(rx_capacity) {}

    // Sends the bytes; an error is returned (and the bytes may be lost) when the device fails.
    virtual SerialError write(std::span<const std::uint8_t> bytes) = 0;
    // Sets another data rate on the open port, when the port can: nothing when it cannot
    // (a device's settings are made when it is opened: open it again).
    virtual std::optional<SerialError> change_rate(int /*baud*/) { return std::nullopt; }

    std::size_t bytes_waiting() const { return rx_.size(); }
    std::size_t rx_capacity() const { return rx_capacity_; }
    // Takes up to out.size() bytes from the receive buffer; returns how many.
    std::size_t read(std::span<std::uint8_t> out);
    std::optional<std::uint8_t> read_byte();
    void discard_input() { rx_.clear(); }

    // A reply is awaited: the program need not be woken before `first` bytes of it are in (the
    // shortest whole answer), then not before `whole`; a hang-up or failure wakes it at once
    // all the same. A port that can (a device: its VMIN) holds the wake-ups back so; any other
    // wakes the program as bytes come. expect_nothing() ends it and takes in what the device
    // holds already, so that what came short of a threshold is not left behind.
    void expect(std::size_t first, std::size_t whole);
    void expect_nothing();

    // A read or hang-up failure seen in the background since the last call.
    SerialError take_error();
    // Errors are also visible without clearing them.
    bool has_error() const { return static_cast<bool>(error_); }
    LineStatus take_line_status();

    // Where the port tells what it does besides carrying bytes (a connection made or lost, a
    // negotiation with the other end), for a trace: one event a call, a word and its details.
    // What the port told before a sink was set (while it was being opened) is handed to the
    // sink when it is set.
    using NoteSink = std::function<void(std::string_view what, std::string_view detail)>;
    void set_note_sink(NoteSink sink);

  protected:
    // Wake the program only once this many bytes are waiting in the device (0: for any).
    virtual void set_wake_count(std::size_t /*bytes*/) {}
    // Reads what the device holds now into the receive buffer.
    virtual void take_in_device() {}
    // Received bytes enter here: masked to 7 bits (the line carries 7 data bits), dropped with
    // an overflow mark when the buffer is full.
    void receive(std::span<const std::uint8_t> bytes);
    void latch_error(SerialError e) {
        if (!error_) error_ = std::move(e);
    }
    void note_line_status(const LineStatus& s);
    void note(std::string_view what, std::string_view detail) const;

  private:
    NoteSink note_sink_;
    mutable std::vector<std::pair<std::string, std::string>> early_notes_;
    std::size_t rx_capacity_;
    std::deque<std::uint8_t> rx_;
    SerialError error_;
    LineStatus status_;
    // The reply awaited: its thresholds, the bytes come since expect(), the wake count set.
    std::size_t first_ = 0, whole_ = 0, got_ = 0, wake_count_ = 0;
    void follow_expectation();
};

}  // namespace host
