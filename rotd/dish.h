#pragma once
// The dish as the daemon serves it: one poller keeps the position fresh (a Query a second when
// idle and a client has asked for the position in the last 10 s, one every 2.5 s when nobody
// has, one every exchange while moving), clients are answered from it at once, and the mover
// turns a target in degrees into jogs of each axis (axis_mover.h). Everything sent goes through
// the controller line's queue (controller_line.h). The frame clients' status replies count as
// polls, and their commands that take the axes end the daemon's own move.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/core/clock.h"
#include "pointing/site_model.h"
#include "protocol/replies.h"
#include "rotd/axis_mover.h"
#include "rotd/controller_line.h"
#include "rotd/event_log.h"
#include "rotd/line_observer.h"
#include "rotd/motion_guard.h"
#include "rotd/rotator.h"
#include "rotd/track_hook.h"
#include "session/session.h"

namespace rotd {

inline constexpr std::int64_t default_poll_ms = 1000;
// While the dish is still and nobody has asked for the position within asked_recently_us, the
// polls come at most this often (a poll's exchange is about 0.18 s of a 2400 bit/s line).
inline constexpr std::int64_t idle_poll_us = 2500 * host::us_per_ms;
inline constexpr std::int64_t asked_recently_us = 10 * host::us_per_s;
// How long the last good reply counts as the position.
inline constexpr std::int64_t position_fresh_us = 3 * host::us_per_s;
// Jogs of one move whose replies may fail their check before the move ends for it.
inline constexpr int max_unsure_jogs = 2;
// On the way out the stop's answer is waited for this long (the exchange under way, half of
// it more): well inside the grace a signal leaves the program (host/signals.h).
inline constexpr std::int64_t exit_stop_wait_us = 1 * host::us_per_s;
// How long a hand move (M) lasts unless its client sends it again.
inline constexpr std::int64_t default_hand_move_ms = 5000;
// After an operator's command on the frame port, how long the dish must have been still before
// a rotator client may move it again.
inline constexpr std::int64_t default_operator_quiet_ms = 10000;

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
    // What the controller's line shows (line_observer.h): the daemon's own exchanges and the
    // frame clients' are told to it. The dish listens first: a frame client's status reply is
    // the position as a poll's is, and the next idle poll waits a whole interval from it; a
    // frame client's command for the axes is handed over (hand_over) before it goes out.
    LineObserver& observer() { return observer_; }
    const LineObserver& observer() const { return observer_; }
    // The outcome of a frame client's exchange, told to the observer as the frame server does.
    void client_result(const session::Result& r);
    // The operator's hand holds the dish: from a frame client's command for the axes until
    // the quiet time after the first status since then that shows both axes still (a status
    // showing motion starts it again).
    // Meanwhile the rotator clients' P, K and M are refused (RPRT -9).
    bool operator_holds() const;
    void set_operator_quiet_ms(std::int64_t ms) { operator_quiet_us_ = ms * host::us_per_ms; }
    void set_hand_move_ms(std::int64_t ms) { hand_move_us_ = ms * host::us_per_ms; }

    Position position() const override;
    // The position, without counting as a client's asking (which keeps the polls at 1 s).
    Position position_now() const;
    int set_position(double azimuth, double elevation) override;
    int stop() override;
    int park() override;
    int move(int direction, int speed, ClientId from) override;
    int reset(int what) override;
    std::string info() const override { return info_ + (track_ ? track_->info() : ""); }
    std::string status() const override;
    Limits limits() const override;
    void client_gone(ClientId who) override;

    // The program track, told of the operator's commands for the axes (nullptr: none).
    void set_track(TrackHook* track) { track_ = track; }
    // The program track's own move: set_position without ending the track.
    int track_to(double azimuth, double elevation);

    // For the web view (rotd/web): the last checked status and when it came, whether the
    // controller answers, the target of the move under way and who moves the dish ("rotator",
    // "frame", "page", "program" or empty), and a call after each new status or move's end.
    const std::optional<protocol::StatusReply>& last_status() const { return seen().status; }
    std::int64_t last_good_us() const { return seen().good_us; }
    bool answering() const { return seen().answering && seen().status.has_value(); }
    std::optional<Position> move_target() const {
        if (!moving() || az_.driving() || el_.driving()) return std::nullopt;
        return target_;
    }
    const std::string& moved_by() const { return moved_by_; }
    void set_moved_by(std::string who) { moved_by_ = std::move(who); }
    // While set, the commands are the web page's, not a rotator client's (for the log).
    void set_page_asking(bool page) { page_asking_ = page; }
    const std::string& last_fault() const { return fault_; }
    void on_change(std::function<void()> f) { changed_ = std::move(f); }
    // The exchanges whose outcome the dish took, by outcome: a checked status, a reply that
    // failed its check, then session::Outcome's no_answer, refused, offline, serial_error.
    static constexpr std::array<const char*, 6> outcome_names{
        "status", "bad_reply", "no_answer", "refused", "offline", "serial_error"};
    const std::array<std::uint64_t, 6>& exchange_counts() const { return seen().outcome_counts; }

    // For the tests.
    const AxisMover& azimuth_mover() const { return az_; }
    const AxisMover& elevation_mover() const { return el_; }

  private:
    void on_result(const session::Result& r, Sender from);
    // What the observer says has changed: a frame client's command or exchange.
    void on_change(Change m);
    // What an exchange of the dish's own or a client's status brought, from its change mask:
    // the log of the controller's state, then the mover's next step, or the end of a move
    // that has gone blind.
    void take(Change m);
    const LineState& seen() const { return observer_.state(); }
    // Some exchange of the daemon's own (or a client's status) has ended since the start.
    bool answered() const { return seen().exchanges_counted > 0; }
    double az_count() const { return *seen().azimuth.count; }
    double el_count() const { return *seen().elevation.count; }
    // Ends the move under way with the reason, and stops the dish.
    void end_move(const std::string& why);
    void after_status();
    void queue_poll();
    std::int64_t next_poll_due_us() const;
    void queue_jog(const Jog& jog, AxisMover& axis);
    void queue_stop();
    void report_news(AxisMover& axis);
    int fresh_code() const;
    int motion_refusal(bool az_needed, bool el_needed, const std::string& what);
    void watch_operator();
    void watch_faults();
    void watch_hand_moves();
    void end_hand_move(const std::string& why);
    // A command's words for the log: "a rotator client's move (P)", "the web page's move".
    std::string asking(const char* what, char command) const {
        if (page_asking_) return std::string("the web page's ") + what;
        return std::string("a rotator client's ") + what + " (" + command + ")";
    }
    void tell_track(const std::string& what) {
        if (track_ && !track_moving_) track_->operator_command(what);
    }

    ControllerLine& line_;
    const pointing::SiteModel& site_;
    const host::Clock& clock_;
    const EventLog& log_;
    std::int64_t poll_us_;
    std::string info_;

    LineObserver observer_;
    int unsure_jogs_ = 0;            // of the move under way
    std::int64_t last_poll_us_ = 0;  // the last poll queued, or a frame client's status
    // The last time something asked for the position (a rotator client's p, the track).
    mutable std::int64_t position_asked_us_ = -asked_recently_us;

    AxisMover az_{"azimuth", 'W', 'E'};
    AxisMover el_{"elevation", 'U', 'D'};
    bool move_logged_done_ = true;
    std::string fault_;  // the last move's fault, until the next move
    bool cancelled_ = false;
    bool refusal_logged_ = false;  // a tracker may send the same target again and again

    // A hand move of each axis: whose, and until when unless renewed.
    struct HandMove {
        ClientId client = no_client;
        std::int64_t until_us = 0;
    };
    HandMove az_hand_, el_hand_;
    std::int64_t hand_move_us_ = default_hand_move_ms * host::us_per_ms;

    std::int64_t operator_quiet_us_ = default_operator_quiet_ms * host::us_per_ms;
    bool operator_active_ = false;
    std::string operator_what_;  // the command that took the dish, for the log
    std::int64_t operator_command_us_ = 0;
    std::int64_t operator_status_us_ = 0;  // the status last looked at
    bool operator_still_ = false;  // the last status after the command shows both axes still
    std::int64_t operator_still_since_us_ = 0;  // the first status of those still ones
    bool operator_refusal_logged_ = false;
    std::string fault_refusal_;  // why moves were refused, logged once, until it clears

    Position target_;
    std::string moved_by_;
    std::function<void()> changed_;

    TrackHook* track_ = nullptr;
    bool track_moving_ = false;  // set_position is the track's own
    bool page_asking_ = false;   // the commands are the web page's

    // For the log: the target of the move under way, and what asked for it ("park: ").
    std::optional<std::pair<double, double>> target_counts_;
    std::string target_text_;
    std::string move_cause_;
};

}  // namespace rotd
