#pragma once
// The one place where frames are put on the line: one exchange at a time. Whoever wants the
// controller (the poller, the mover, a rotator client's command, a frame client's frame)
// queues a request here with what to do with its outcome.
//
// The daemon's own requests go in the order asked for (a stop to the front), none begun sooner
// than 0.2 s after the daemon's one before, as the control panel paces its own. A stop, or a
// reset of one drive, asked for while the same waits already is that one: however often a
// rotator client asks, one goes. The daemon's own queue holds at most max_own_waiting; beyond
// that a request is refused (submit() returns false) and the rotator commands that would queue
// one are refused (full()); a stop is never refused.
//
// Frames of the frame clients (frame_server.h) wait in a queue of their own, at most one per
// client, and go first: a client paces itself as on a direct line, so its frame waits only for
// the exchange under way. Two things go before a client's frame: a stop, unless the exchange
// just ended was a stop too (a flood of stops leaves the clients every other turn), and, after
// a client's exchange, a request of the daemon's own that is due, so that clients and the
// poller take turns. Among the clients, one that paces itself (its frame has none of its
// own waiting behind it, as a control panel's) goes before those that send ahead of their
// replies: however many flood, a paced client's frame waits for the exchange under way only.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/core/clock.h"
#include "session/session.h"

namespace rotd {

enum class RequestKind { poll, jog, stop, misc, client };

struct LineRequest {
    RequestKind kind = RequestKind::poll;
    int axis = 0;  // a jog's axis (1 azimuth, 2 elevation), so that a newer jog replaces it
    char code = '1';
    std::string data;
    // Called with the outcome once the exchange has ended; it may queue more requests.
    std::function<void(const session::Result&)> done;
    // A frame client's: which client (not 0), when its frame came, and what to call when the
    // frame is dropped unsent; it may queue more requests. The reply's 3 s count from the
    // frame's arrival, as the client's own time-out does; a frame that has waited 3 s is
    // dropped (its client has given up on it).
    std::uint64_t client = 0;
    std::int64_t arrived_us = 0;
    std::function<void(const std::string& why)> dropped = nullptr;
    // The client had no other frame waiting when this one came to the line.
    bool paced = false;
};

class ControllerLine {
  public:
    static constexpr std::int64_t min_gap_us = 200 * host::us_per_ms;

    ControllerLine(session::Session& session, const host::Clock& clock, std::uint8_t address)
        : session_(session), clock_(clock), address_(address) {}

    // One poll, a jog and a reset per axis and a stop are far less; the room beyond them is
    // for what a later feature may queue, never for a client's flood.
    static constexpr std::size_t max_own_waiting = 8;

    // False when the request is refused: the queue is full. A reset of a drive asked for
    // while one waits already is merged into that one (true); the new done() is not called.
    bool submit(LineRequest r);
    // To the front; a stop waiting already stands for this one.
    void submit_first(LineRequest r);
    // A frame client's frame (r.client set), behind the other clients' frames.
    void submit_client(LineRequest r);
    // Drops the waiting requests of a kind (not the one under way); of one axis when given.
    void drop(RequestKind kind, int axis = 0);
    // Drops the clients' frames waiting that `which` picks, each told why through its
    // dropped(); returns how many.
    std::size_t drop_clients(const std::function<bool(const LineRequest&)>& which,
                             const std::string& why);
    // Forgets a client's frame waiting, without a word (the client has gone); the exchange of
    // one under way ends as any other.
    void forget_client(std::uint64_t client);
    // Nothing of the daemon's own under way or waiting (clients' frames do not count).
    bool idle() const { return !own_busy() && queue_.empty(); }
    std::size_t waiting() const { return queue_.size(); }
    bool full() const { return queue_.size() >= max_own_waiting; }
    bool waiting_for(RequestKind kind) const;

    // Ends the exchange under way when its reply is in or its time is up, then begins the next
    // one when its moment has come. Call it after every wake-up of the pump.
    void service();
    // When service() next has something to do without a byte coming in.
    std::optional<std::int64_t> next_wake_us() const;

    // For the way out: ends the exchange under way (waiting on the pump for it, at most half
    // of wait_us more), then sends one frame at once and waits for its outcome at most wait_us
    // (no answer by then is no answer). Everything waiting is let go unsent.
    session::Result exchange_now(char code, std::string_view data, std::int64_t wait_us);

    std::uint8_t address() const { return address_; }
    // Exchanges are numbered as they begin. Within a request's done(): the number of the
    // exchange that has just ended, and when it began.
    std::uint64_t frames_sent() const { return frames_; }
    std::int64_t began_us() const { return began_us_; }

  private:
    bool own_busy() const { return current_ && current_->client == 0; }
    // The daemon's own request at the front may begin now.
    bool own_due() const;
    void begin_next();
    void reopen();
    // Waits for the exchange under way until its reply is in or the moment has come.
    session::Result wait_until(std::int64_t end_us);

    session::Session& session_;
    const host::Clock& clock_;
    std::uint8_t address_;
    std::deque<LineRequest> queue_;
    std::deque<LineRequest> clients_;
    std::optional<LineRequest> current_;
    bool last_was_client_ = false;
    bool last_was_stop_ = false;
    std::optional<std::int64_t> last_own_begin_us_;
    std::uint64_t frames_ = 0;
    std::int64_t began_us_ = 0;
};

}  // namespace rotd
