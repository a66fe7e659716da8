#pragma once
// The one place where the daemon's frames are put on the line: one exchange at a time, in the
// order asked for (a stop goes to the front), and no exchange begun sooner than 0.2 s after the
// one before, as the control panel paces its own. Whoever wants the controller (the poller, the
// mover, a client's command) queues a request here with what to do with its outcome.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "session/session.h"

namespace rotd {

enum class RequestKind { poll, jog, stop, misc };

struct LineRequest {
    RequestKind kind = RequestKind::poll;
    int axis = 0;  // a jog's axis (1 azimuth, 2 elevation), so that a newer jog replaces it
    char code = '1';
    std::string data;
    // Called with the outcome once the exchange has ended; it may queue more requests.
    std::function<void(const session::Result&)> done;
};

class ControllerLine {
  public:
    static constexpr std::int64_t min_gap_us = 200 * host::us_per_ms;

    ControllerLine(session::Session& session, const host::Clock& clock, std::uint8_t address)
        : session_(session), clock_(clock), address_(address) {}

    void submit(LineRequest r) { queue_.push_back(std::move(r)); }
    void submit_first(LineRequest r) { queue_.push_front(std::move(r)); }
    // Drops the waiting requests of a kind (not the one under way); of one axis when given.
    void drop(RequestKind kind, int axis = 0);
    bool idle() const { return !session_.busy() && queue_.empty(); }
    std::size_t waiting() const { return queue_.size(); }
    bool waiting_for(RequestKind kind) const;

    // Ends the exchange under way when its reply is in or its time is up, then begins the next
    // one when its moment has come. Call it after every wake-up of the pump.
    void service();
    // When service() next has something to do without a byte coming in.
    std::optional<std::int64_t> next_wake_us() const;

    // For the way out: ends the exchange under way (waiting on the pump for it), then sends
    // one frame at once and waits for its outcome.
    session::Result exchange_now(char code, std::string_view data);

    std::uint8_t address() const { return address_; }
    std::uint64_t frames_sent() const { return frames_; }

  private:
    void begin_next();
    void reopen();

    session::Session& session_;
    const host::Clock& clock_;
    std::uint8_t address_;
    std::deque<LineRequest> queue_;
    std::optional<LineRequest> current_;
    std::optional<std::int64_t> last_begin_us_;
    std::uint64_t frames_ = 0;
};

}  // namespace rotd
