#pragma once
// What the daemon knows of the controller, from what comes back on its line: every exchange,
// the daemon's own (its polls, its jogs, stops and resets) and its frame clients', is told to
// one LineObserver, which keeps the state it shows (answering or not and why, each axis's
// count and status, the polarizer, the system alarm, when the last good status came and who
// sent the frame it answered) and says in a change mask what this exchange changed, as a
// navigation receiver's drivers say which fields a sentence brought.
//
// A reply is believed only when it passes the whole check (its length, STX, the device
// address, the command code it answers, ETX, the checksum) and its counts are numbers, and
// only while the line is in step: after a time-out, a spoilt reply or bytes left from before,
// a reply may still be on its way that the next exchange would take for its own, so one clean
// exchange puts the line in step again, and until then no status is believed ("catching up").
// A frame client's exchange that brings no status reply (a name query, a time-out) says only
// whether the line is in step: the client's own time-out speaks for it.
//
// Readers subscribe: each listener is called, in the order subscribed, with the state and the
// mask after every exchange or client command that changed something (the mask is never 0).
// The dish subscribes first (dish.h): it is told of a frame client's command for the axes
// before the frame goes out, and of what each client exchange brought, so that the mover and
// the motion guard see the client's motion as they see the daemon's own. A listener may queue
// requests on the line, but must not subscribe another listener or observe() from within.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/core/clock.h"
#include "protocol/replies.h"
#include "rotd/controller_line.h"
#include "session/session.h"

namespace rotd {

// Who sent the frame of an exchange.
enum class Sender { poll, move, client };  // the daemon's poll, its jog/stop/reset, a client

// The bits of a change mask.
using Change = unsigned;
namespace change {
inline constexpr Change status = 1u << 0;     // a status was believed: the position is fresh
inline constexpr Change position = 1u << 1;   // an axis's count
inline constexpr Change axes = 1u << 2;       // an axis's status code
inline constexpr Change polarizer = 1u << 3;  // its position, status or polarization
inline constexpr Change system = 1u << 4;     // the system status
inline constexpr Change faults = 1u << 5;     // the drive faults and the alarm, as the log says
inline constexpr Change answering = 1u << 6;  // the controller answers, or has stopped
inline constexpr Change bad_reply = 1u << 7;  // a run of replies failing their check began
inline constexpr Change outcome = 1u << 8;    // the exchange counted: last_outcome is new
inline constexpr Change error = 1u << 9;      // last_error
inline constexpr Change in_step = 1u << 10;   // the line fell out of step, or is back in it
inline constexpr Change client_command = 1u << 11;  // a frame client's command for the axes
}  // namespace change

// When an exchange happened: its number on the line (exchanges are numbered as they begin),
// when it began and when it ended.
struct ExchangeStamp {
    std::uint64_t number = 0;
    std::int64_t began_us = 0;
    std::int64_t ended_us = 0;
};
// The exchange that has just ended on the line (from within a request's done()).
inline ExchangeStamp stamp_of(const ControllerLine& line, const host::Clock& clock) {
    return {line.frames_sent(), line.began_us(), clock.now_us()};
}

struct AxisState {
    std::optional<unsigned> count;
    int code = ' ';       // the axis status character
    std::string meaning;  // its word (protocol/status_texts.h); empty for a space
};

struct PolarizerState {
    std::optional<unsigned> position;
    int code = ' ';       // the polarizer status character
    std::string meaning;  // its word; empty for a space
    int polarization = ' ';
};

struct LineState {
    // The line.
    bool in_step = true;       // the last exchange ended with a whole answer, nothing stray
    bool catching_up = false;  // its status was not believed for the line being out of step
    Sender exchange_from = Sender::poll;  // who sent the exchange observed last

    // The controller. A reply that fails its check counts as no answer.
    bool answering = true;
    session::Outcome last_outcome = session::Outcome::no_answer;
    // Why the last exchange that counted brought no status: the check's reason for a reply
    // (last_bad) or for a reply not believed while catching up, else the outcome's words;
    // empty after a good status.
    std::string last_error;
    bool last_bad = false;  // the last failure was a reply that fails its check
    std::uint64_t bad_replies = 0;
    std::uint64_t exchanges_counted = 0;
    // The exchanges that counted, by what they brought: a good status, a reply that fails its
    // check, then no answer, refused, off line, serial error.
    std::array<std::uint64_t, 6> outcome_counts{};

    // The last good status: nothing until one came.
    std::optional<protocol::StatusReply> status;
    AxisState azimuth, elevation;
    PolarizerState polarizer;
    int system_code = ' ';
    std::string alarm;  // the system alarm's word; empty when there is none (or it has none)
    // The drive faults and the alarm as the log shows them (" azimuth drive fault 41 system
    // alarm 34", each part after a space); empty when there is none.
    std::string faults;
    std::int64_t good_us = 0;           // when it came in
    std::uint64_t status_exchange = 0;  // the exchange it answered
    std::int64_t status_began_us = 0;   // and when that began
    Sender status_from = Sender::poll;  // who sent that exchange's frame

    // The last frame client's command for the axes: what, whether it is the stop, and when.
    std::string client_command;
    bool client_stops = false;
    std::int64_t client_command_us = 0;
};

// The words for an exchange that failed ("no answer", "refused (NAK)", ...).
std::string outcome_text(const session::Result& r);

class LineObserver {
  public:
    using Listener = std::function<void(const LineState&, Change)>;

    explicit LineObserver(std::uint8_t address) : address_(address) {}
    LineObserver(const LineObserver&) = delete;
    LineObserver& operator=(const LineObserver&) = delete;

    // An exchange has ended with r: the state is brought up to date, the listeners are told,
    // and what changed is returned.
    Change observe(const session::Result& r, Sender from, const ExchangeStamp& at);
    // A frame client's command that takes the axes is on its way to the line (`what` says who
    // sent what, for the log).
    Change client_command(const std::string& what, bool stops, std::int64_t now_us);

    const LineState& state() const { return state_; }
    void subscribe(Listener l) { listeners_.push_back(std::move(l)); }

  private:
    Change take_status(const protocol::StatusReply& s, Sender from, const ExchangeStamp& at);
    Change tell(Change m);

    std::uint8_t address_;
    LineState state_;
    std::vector<Listener> listeners_;
};

}  // namespace rotd
