#pragma once
// The dish as the daemon serves it: one poller keeps the position fresh (a Query a second when
// idle, one every exchange while moving), clients are answered from it at once, and the mover
// turns a target in degrees into jogs of each axis (axis_mover.h). Everything sent goes through
// the controller line's queue (controller_line.h). The frame clients' status replies count as
// polls, and their commands that take the axes end the daemon's own move.
#include <cstdint>
#include <optional>
#include <string>

#include "host/core/clock.h"
#include "pointing/site_model.h"
#include "protocol/replies.h"
#include "rotd/axis_mover.h"
#include "rotd/controller_line.h"
#include "rotd/event_log.h"
#include "rotd/rotator.h"
#include "session/session.h"

namespace rotd {

inline constexpr std::int64_t default_poll_ms = 1000;
// How long the last good reply counts as the position.
inline constexpr std::int64_t position_fresh_us = 3 * host::us_per_s;
// Jogs of one move whose replies may fail their check before the move ends for it.
inline constexpr int max_unsure_jogs = 2;
// On the way out the stop's answer is waited for this long (the exchange under way, half of
// it more): well inside the grace a signal leaves the program (host/signals.h).
inline constexpr std::int64_t exit_stop_wait_us = 1 * host::us_per_s;

class Dish final : public Rotator {
  public:
    Dish(ControllerLine& line, const pointing::SiteModel& site, const host::Clock& clock,
         const EventLog& log, std::int64_t poll_ms, std::string info);

    // After every wake-up of the pump (after the line's own service()): queues the next poll
    // or jog when one is due.
    void service();
    std::optional<std::int64_t> next_wake_us() const;
    // A move (to a target, or by hand) is under way.
    bool moving() const;
    // Sends the stop frame now, waiting for the exchange under way first (the way out); the
    // log says whether the controller confirmed it within exit_stop_wait_us.
    void stop_on_exit();
    // A frame client's command that takes the axes (a jog, the stop, Auto, a reset) is on its
    // way to the line: the operator's hand wins, and the daemon's own move under way ends here,
    // with a stop frame before the client's unless that is the stop (a jog of the daemon's may
    // still be running on the other axis). `what` says who sent what, for the log.
    void hand_over(const std::string& what, bool client_stops);
    // The outcome of a frame client's exchange: a status reply is the position as a poll's is,
    // and the next idle poll waits a whole interval from it.
    void client_result(const session::Result& r);

    Position position() const override;
    int set_position(double azimuth, double elevation) override;
    int stop() override;
    int park() override;
    int move(int direction, int speed) override;
    int reset(int what) override;
    std::string info() const override { return info_; }
    std::string status() const override;
    Limits limits() const override;

    // For the tests.
    const AxisMover& azimuth_mover() const { return az_; }
    const AxisMover& elevation_mover() const { return el_; }

  private:
    void on_result(const session::Result& r, bool was_poll);
    // Ends the move under way with the reason, and stops the dish.
    void end_move(const std::string& why);
    void after_status();
    void queue_poll();
    void queue_jog(const Jog& jog, AxisMover& axis);
    void queue_stop();
    void report_news(AxisMover& axis);
    void log_faults(const protocol::StatusReply& s);
    int fresh_code() const;

    ControllerLine& line_;
    const pointing::SiteModel& site_;
    const host::Clock& clock_;
    const EventLog& log_;
    std::int64_t poll_us_;
    std::string info_;

    std::optional<protocol::StatusReply> status_;
    std::uint64_t status_exchange_ = 0;  // the exchange that brought status_, and its start
    std::int64_t status_at_us_ = 0;
    std::uint64_t bad_replies_ = 0;  // replies that failed their check
    bool last_bad_ = false;
    int unsure_jogs_ = 0;  // of the move under way
    std::optional<double> az_count_, el_count_;
    std::int64_t good_us_ = 0;
    bool ever_good_ = false;
    session::Outcome last_outcome_ = session::Outcome::no_answer;
    bool answering_ = true;  // for the log: the controller's state changes
    std::int64_t next_poll_us_ = 0;

    AxisMover az_{"azimuth", 'W', 'E'};
    AxisMover el_{"elevation", 'U', 'D'};
    bool move_logged_done_ = true;
    std::string fault_;  // the last move's fault, until the next move
    bool cancelled_ = false;
    bool refusal_logged_ = false;  // a tracker may send the same target again and again
    std::string faults_shown_;     // the drive faults and alarm of the last status, for the log
};

}  // namespace rotd
