#pragma once
// A session with one controller: the serial port to it and one exchange at a time, without a
// screen or a keyboard. The control panel and the network daemon both talk to the controller
// through it; what they show or serve of the replies is theirs.
//
// The port. open() takes the link settings as the configuration file holds them (port "1" or
// "2", a data rate such as "9600"), opens the port at 7 data bits, even parity and 1 stop bit
// and throws away what was waiting. When the port cannot be opened, the next exchange tries
// the same port again before it reports the failure, so that a controller or an adapter that
// has come back is used at once.
//
// One exchange:
//   begin(address, code, data)  drops the bytes still waiting from before (the tail of a long
//                               reply, a reply that came after its time-out: they would be
//                               read as the start of this answer) and writes the frame.
//   time_from_now()             the reply has 3 s from the moment this is called; begin()
//                               starts the 3 s itself, a caller that pauses first (the
//                               control panel waits 0.2 s after every frame) starts them again.
//   time_from(moment)           the same, the 3 s counted from an earlier moment (the network
//                               daemon counts a client's from the frame's arrival).
//   done()                      the reply is whole (its length by the command code, from
//                               protocol/), the port has failed, or the 3 s are over.
//   answered()                  done(), or the controller's whole refusal or off-line answer
//                               is in: for a caller that does not wait out the 3 s after a
//                               short answer (the control panel does, so it asks done()).
//   finish()                    takes every byte waiting and gives the outcome.
//   wait()                      the blocking form: waits on the pump until done(), then
//                               finish(). The pump services every other source meanwhile.
// A caller with its own event loop on the same pump waits for deadline_us() or for the port's
// bytes and asks done() after each wake-up; it can take a whole reply as soon as it is in.
// No frame is written while an exchange is under way: begin() then refuses, writing nothing.
//
// Outcomes: a reply (every byte that came, decoded by the command code when the code is the
// controller's), no answer (nothing, or too little, within the 3 s), a refusal (a short
// reply that begins with NAK), off line (a short reply with "F" in it, see protocol/), or a
// numbered serial error (the port failed, the line reported an overrun, a framing error or a
// break, the receive buffer overflowed). A full-length reply is a reply whatever its bytes
// are: the decoder reads it, reply_well_formed in protocol/ judges its frame for a caller that
// wants to.
//
// Everything goes to the trace (MX8K_TRACE): the port opened and closed, frames, replies,
// dropped bytes, numbered errors, and what the port tells of itself through its note sink.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/serial/port_opener.h"
#include "host/serial/serial_port.h"
#include "protocol/replies.h"
#include "session/errors.h"
#include "session/trace.h"

namespace session {

// The receive buffer holds this many bytes (the serial layer reports at most 255 waiting).
inline constexpr std::size_t rx_buffer_size = 255;
inline constexpr std::int64_t reply_timeout_us = 3 * host::us_per_s;

enum class Outcome { reply, no_answer, refused, offline, serial_error };

struct Result {
    Outcome outcome = Outcome::no_answer;
    char code = 0;      // the command's code
    std::string bytes;  // every byte that came for it, as it came
    // Bytes that were still waiting from before when the frame went out (a reply that came
    // after its time-out, noise): while the line had such, a whole reply may still be an
    // older one's.
    std::size_t stray_before = 0;
    std::optional<protocol::Reply> reply;  // decoded, for a reply to one of the controller's codes
    SerialFailure failure;                 // for a serial error

    explicit operator bool() const { return outcome == Outcome::reply; }
    const protocol::StatusReply* status() const {
        return reply ? std::get_if<protocol::StatusReply>(&*reply) : nullptr;
    }
    const protocol::NameReply* name() const {
        return reply ? std::get_if<protocol::NameReply>(&*reply) : nullptr;
    }
};

class Session {
  public:
    // Traces to the file MX8K_TRACE names, if it names one.
    Session(host::Clock& clock, host::EventPump& pump, host::SerialOpener& opener);
    Session(host::Clock& clock, host::EventPump& pump, host::SerialOpener& opener, Trace trace);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // --- The port ---
    // Closes the port if one is open, then opens port "1" or "2" (spaces around it allowed) at
    // the data rate and throws away what was waiting: bytes, and line conditions. Failures:
    // 64 (no such port or rate), 68, 55, 70, 57.
    SerialFailure open(std::string_view port, std::string_view data_rate);
    // Opens the port and data rate asked for last once more (begin() does it itself when the
    // last opening failed).
    SerialFailure reopen() { return open(wanted_port_, wanted_rate_); }
    // Harmless when no port is open; an exchange under way ends with it.
    void close();
    bool is_open() const { return static_cast<bool>(port_); }
    // Why the port could not be opened the last time it was tried, if it could not.
    const std::optional<SerialFailure>& open_failure() const { return open_failure_; }
    host::SerialPort* port() const { return port_.get(); }

    // --- One exchange ---
    SerialFailure begin(std::uint8_t address, char code, std::string_view data);
    void time_from_now();
    void time_from(std::int64_t moment_us) { reply_from_us_ = moment_us; }
    bool busy() const { return busy_; }
    bool done() const;
    bool answered();
    // When the 3 s are over: the wait ends at this moment at the latest.
    std::int64_t deadline_us() const { return reply_from_us_ + reply_timeout_us + 1; }
    Result finish();
    Result wait();
    // begin() and wait() in one, for a caller that does not pause in between.
    Result exchange(std::uint8_t address, char code, std::string_view data);

    Trace& trace() { return trace_; }

  private:
    SerialFailure fail(int number, std::string reason);
    SerialFailure port_faults();  // what the port has seen since the last read
    bool reply_in() const;
    std::string take_waiting();

    host::Clock& clock_;
    host::EventPump& pump_;
    host::SerialOpener& opener_;
    Trace trace_;
    host::OpenPort port_;
    // The port and data rate asked for last, and why opening them failed, when it did.
    std::string wanted_port_, wanted_rate_;
    std::optional<SerialFailure> open_failure_;

    bool busy_ = false;
    char code_ = 0;
    std::uint8_t address_ = 0;
    std::string early_;  // bytes answered() has taken in before finish()
    std::size_t stray_before_ = 0;
    std::size_t wanted_ = 0;  // reply bytes, checksum included
    std::int64_t reply_from_us_ = 0;
};

}  // namespace session
