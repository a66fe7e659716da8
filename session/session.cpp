/*
 * Runs request-and-answer exchanges with a controller over one serial port, turning port faults
 * into numbered errors and tracing the traffic. A successful begin() leaves the exchange's state
 * (command code, expected length, start of the timeout) in members, which the polling calls read
 * and finish() turns into a Result. Bytes reach finish() from two places, the port's buffer and
 * what answered() has already taken out of it, so the length test counts both. The busy flag is
 * set only while a port is held, and closing the port clears it.
 */
#include "session/session.h"

#include <algorithm>
#include <utility>

#include <vector>

#include "protocol/frames.h"
#include "session/port_settings.h"

namespace session {
namespace {

// Faults without a number of their own, such as a hang-up or an I/O error, leave the switch and
// become device_io.
int number_for(host::SerialFault fault) {
    switch (fault) {
        case host::SerialFault::no_device:
        case host::SerialFault::not_a_tty:
        case host::SerialFault::unreachable:
            return error_number::device_unavailable;
        case host::SerialFault::busy:
            return error_number::port_in_use;
        case host::SerialFault::permission:
            return error_number::permission_denied;
        case host::SerialFault::bad_setting:
        case host::SerialFault::bad_name:
            return error_number::bad_device;
        case host::SerialFault::none:
        case host::SerialFault::io_error:
        case host::SerialFault::hang_up:
            break;
    }
    return error_number::device_io;
}

}  // namespace

Session::Session(host::Clock& clock, host::EventPump& pump, host::SerialOpener& opener)
    : Session(clock, pump, opener, Trace(clock)) {}

Session::Session(host::Clock& clock, host::EventPump& pump, host::SerialOpener& opener, Trace trace)
    : clock_(clock), pump_(pump), opener_(opener), trace_(std::move(trace)) {}

// Writes the error to the trace as it builds it, so a caller passing the result on must not trace
// it again.
SerialFailure Session::fail(int number, std::string reason) {
    trace_.error(number, reason);
    return SerialFailure{number, std::move(reason)};
}

SerialFailure Session::open(std::string_view port, std::string_view data_rate) {
    close();
    open_failure_.reset();
    // On reopen() both views point into these same strings; each assignment then copies a string
    // onto itself and the views stay readable below.
    wanted_port_ = port;
    wanted_rate_ = data_rate;
    auto failed = [this](int number, std::string reason) {
        open_failure_ = fail(number, std::move(reason));
        return *open_failure_;
    };
    const auto number = port_number(port);
    if (!number)
        return failed(error_number::bad_device,
                      "no serial port \"" + std::string(port) + "\" (the ports are 1 and 2)");
    const auto rate = known_rate(data_rate);
    if (!rate)
        return failed(error_number::bad_device,
                      "the serial layer has no data rate \"" + std::string(data_rate) + "\"");
    host::SerialError error;
    auto opened = opener_.open(*number, *rate, rx_buffer_size, error);
    if (!opened) {
        // An opener that returns neither a port nor an error must still count as a failure, with a
        // fault that describe() can put into words.
        if (!error) error.fault = host::SerialFault::io_error;
        return failed(number_for(error.fault), error.describe());
    }
    trace_.opened(*number, *rate);
    // The sink keeps a pointer to this session, which can be neither copied nor moved; trace_ is
    // declared before port_, so it outlives the port.
    opened->set_note_sink(
        [this](std::string_view what, std::string_view detail) { trace_.note(what, detail); });
    port_ = host::OpenPort(pump_, std::move(opened));
    // What came before the port was opened belongs to nobody: bytes, and line conditions.
    pump_.poll_now();
    port_->discard_input();
    port_->take_line_status();
    return {};
}

// Leaves open_failure_ alone: after a good open() and then close(), begin() finds no failure
// stored and reports device_unavailable instead of reopening.
void Session::close() {
    busy_ = false;
    if (!port_) return;
    port_.reset();
    trace_.closed();
}

// Needs an open port, since port_ is not checked here.
std::string Session::take_waiting() {
    std::string bytes;
    while (auto b = port_->read_byte()) bytes += static_cast<char>(*b);
    return bytes;
}

SerialFailure Session::port_faults() {
    // A port that went away says why: a hang-up is 57, a server's "in use" 55, and so on.
    if (host::SerialError e = port_->take_error()) return fail(number_for(e.fault), e.describe());
    const host::LineStatus s = port_->take_line_status();
    if (s.overrun || s.framing || s.brk) {
        // One condition is named even when several are set: overrun and framing together read
        // "overrun".
        std::string what = s.overrun ? "overrun" : s.framing ? "framing error" : "break";
        return fail(error_number::device_io, what + " on the serial line");
    }
    if (s.buffer_overflow)
        return fail(error_number::buffer_overflow,
                    "more bytes arrived than the receive buffer holds (" +
                        std::to_string(rx_buffer_size) + ")");
    return {};
}

SerialFailure Session::begin(std::uint8_t address, char code, std::string_view data) {
    // Built without fail(), so this refusal leaves no trace line, and the running exchange keeps
    // its state.
    if (busy_)
        return SerialFailure{error_number::exchange_under_way,
                             "the exchange under way has not ended"};
    if (!port_) {
        // The port could not be opened before: try it again; a port still missing fails here.
        if (!open_failure_)
            return fail(error_number::device_unavailable, "the serial port is not open");
        if (SerialFailure f = reopen()) return f;
    }
    const std::vector<std::uint8_t> frame = protocol::build_frame(address, code, data);

    pump_.poll_now();
    stray_before_ = 0;
    if (port_->bytes_waiting() > 0) {
        const std::string stray = take_waiting();
        stray_before_ = stray.size();
        trace_.discarded(protocol::as_bytes(stray));
    }

    if (host::SerialError e = port_->write(frame)) return fail(number_for(e.fault), e.describe());
    trace_.sent(frame);

    // Set only after the write succeeded: a failed write leaves no exchange for finish() to end.
    busy_ = true;
    code_ = code;
    address_ = address;
    early_.clear();
    // A code the controller does not have waits for one byte: any answer.
    wanted_ = protocol::reply_length(code).value_or(1);
    // Woken when a short answer can be whole, then when the reply can: not once a byte.
    port_->expect(std::min(protocol::refusal_length, protocol::offline_reply_length), wanted_);
    reply_from_us_ = clock_.now_us();
    return {};
}

void Session::time_from_now() {
    reply_from_us_ = clock_.now_us();
}

bool Session::reply_in() const {
    // With 10 bytes wanted, 4 in early_ and 6 in the port make a whole reply.
    return early_.size() + port_->bytes_waiting() >= wanted_ || port_->has_error();
}

bool Session::done() const {
    // The deadline lies 1 us past the 3 s: counted from 1,000,000 it is 4,000,001, so at 4,000,000
    // the wait still goes on.
    return !busy_ || reply_in() || clock_.now_us() >= deadline_us();
}

bool Session::answered() {
    if (done()) return true;
    if (!port_) return false;
    // Appending lets each call judge everything since the frame, even when a short answer arrives
    // in pieces.
    early_ += take_waiting();
    return protocol::is_whole_short_answer(protocol::as_bytes(early_), address_, code_);
}

Result Session::finish() {
    Result r;
    r.code = code_;
    if (!busy_ || !port_) {
        r.outcome = Outcome::serial_error;
        r.failure = SerialFailure{error_number::no_exchange, "no exchange is under way"};
        return r;
    }
    // Cleared before the outcome is known, so the next begin() is accepted after a fault or a
    // silence too.
    busy_ = false;
    port_->expect_nothing();  // takes in what came short of a wake-up
    r.stray_before = stray_before_;
    r.bytes = std::exchange(early_, std::string()) + take_waiting();
    trace_.received(protocol::as_bytes(r.bytes));
    // A fault outranks even a full-length reply; the bytes stay in the result for the caller.
    if (SerialFailure f = port_faults()) {
        r.outcome = Outcome::serial_error;
        r.failure = std::move(f);
        return r;
    }
    // For a code without a known length wanted_ is 1, so a single byte of any value counts as a
    // reply and only silence gets here.
    if (r.bytes.size() < wanted_) {
        switch (protocol::classify_short(protocol::as_bytes(r.bytes))) {
            case protocol::ShortReply::offline:
                r.outcome = Outcome::offline;
                break;
            case protocol::ShortReply::refused:
                r.outcome = Outcome::refused;
                break;
            case protocol::ShortReply::silent:
                r.outcome = Outcome::no_answer;
                break;
        }
        return r;
    }
    r.outcome = Outcome::reply;
    // When decoding gives nothing, the outcome stays reply and r.reply stays empty.
    if (auto decoded = protocol::decode_reply(code_, protocol::as_bytes(r.bytes)))
        r.reply = *decoded;
    return r;
}

Result Session::wait() {
    if (busy_ && port_) pump_.wait_until([this] { return reply_in(); }, deadline_us());
    return finish();
}

Result Session::exchange(std::uint8_t address, char code, std::string_view data) {
    // If begin() refuses because another exchange is running, returning here without wait() leaves
    // that one to its own caller.
    if (SerialFailure f = begin(address, code, data)) {
        Result r;
        r.code = code;
        r.outcome = Outcome::serial_error;
        r.failure = std::move(f);
        return r;
    }
    return wait();
}

}  // namespace session
