#pragma once
// The closed loop of one axis. The controller has no "go to count": it jogs an axis in a
// direction, fast or slow, for a duration. So the axis is jogged towards its target count for
// the duration that the rate measured on earlier jogs says covers the distance: fast once the
// fast rate is measured (slow only for what is too short for a fast jog), cautiously before;
// a fast jog that will end short of the target is renewed before it runs out, so the axis
// runs on; when the jog has run out the position is read again and the loop corrects, until
// the count is within the tolerance.
//
// What it relies on, and what it checks:
// - Only reports from checked replies reach it (the dish judges each reply's frame), each
//   with the number of the exchange it answered. A jog is judged only on reports of exchanges
//   begun after the jog's own reply came: a report that was on its way when the jog went out
//   says nothing of the jog.
// - Which jog letter raises the count is assumed from the controller's labels (west and up)
//   and learned from the first jog that moves the axis; it is confirmed on every report after
//   that. A count that moves away from the target on two reports in a row stops the axis with
//   a fault and forgets everything learned.
// - Every move has count bounds (the site's limits within the counts the controller has): no
//   jog is sent whose end, at the rate known, lies beyond them, a hand move stops at them, and
//   a count seen past them while jogging outward stops the axis. An axis the controller shows
//   at a limit is never jogged further into it.
// - A rate is learned only from a jog that ran its whole duration from rest, or from the
//   count's progress between two reports while the jog ran (of two that disagree, the faster,
//   so that the next jog ends short rather than beyond); a jog cut short by a stop, a halt or
//   a newer jog teaches nothing from its planned duration.
// - A move that turns round more than twice for one target ends with a fault; an axis that
//   does not move for a jog twice ends the move with the reason.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "protocol/status_codes.h"

namespace rotd {

// What a checked status reply says of one axis.
struct AxisReport {
    double count = 0.0;
    int status = ' ';  // the axis status character
    // Which exchange the reply answered (exchanges are numbered as they begin), and when that
    // exchange began.
    std::uint64_t exchange = 0;
    std::int64_t at_us = 0;

    bool moving() const { return protocol::axis_moving(status); }
    bool at_limit() const { return protocol::axis_at_limit(status); }
    bool fault() const { return protocol::axis_fault(status); }
};

// The counts a move may take an axis to, both included.
struct CountBounds {
    double low = 40.0;
    double high = 65000.0;
};

struct Jog {
    char letter = 'X';
    char speed = 'S';
    int duration = 0;      // in the controller's unit (ms), 1 to 9999
    std::uint32_t id = 0;  // which of the axis's jogs, for jog_taken()
};

class AxisMover {
  public:
    // name: "azimuth" or "elevation", for messages; the letters of the controller's jogs that
    // go west or up (the raising one, as labelled) and east or down.
    AxisMover(std::string name, char west_up, char east_down);

    // A new target count (a move, or a new target for the move under way), within bounds.
    void aim(double target, double tolerance, CountBounds bounds);
    // Moves by hand towards a higher (+1) or lower (-1) count until halted or at the bound.
    void drive(int sign, bool fast, double tolerance, CountBounds bounds);
    // No target any more (a stop, or the move ended); the jog under way is the caller's to
    // stop, and teaches nothing.
    void halt();
    // Forgets the fault of the last move (the drive has been reset).
    void clear_fault() { fault_.clear(); }

    bool active() const { return mode_ != Mode::idle; }
    // A hand move is under way.
    bool driving() const { return mode_ == Mode::drive; }
    // A jog of this axis is queued or may still be running on the controller.
    bool jogging() const { return jog_state_ != JogState::none; }
    // Set when the move ended without reaching the target; cleared by a new aim or drive.
    const std::string& fault() const { return fault_; }
    bool arrived() const { return arrived_; }

    // From a checked status report: the jog to send now, if one is due. A jog returned takes
    // the place of any of this axis's still queued.
    std::optional<Jog> step(const AxisReport& report, std::int64_t now_us);
    // The jog with this id was answered with a checked reply: it runs from that exchange on.
    // A jog that another has replaced meanwhile is no longer followed.
    void jog_taken(std::uint32_t id, std::uint64_t exchange, std::int64_t at_us);
    // A jog step() asked for was refused, not answered or answered with a reply that failed
    // its check: the controller may or may not run it. The axis halts; the caller ends the
    // move and stops the dish.
    void jog_failed() { halt(); }
    // The jog under way, or asked for, was stopped with every other (a stop frame went out):
    // the move goes on with a new jog once a report shows where the axis stands.
    void jog_stopped() { jog_state_ = JogState::none; }
    // The hand move ended at the bound while its jog may still run: the caller stops it.
    bool take_stop_wanted() { return std::exchange(stop_wanted_, false); }

    const std::string& name() const { return name_; }
    char raise_letter() const { return raise_; }
    // A line for the log when something was learned or went wrong at the last step, else empty.
    std::string take_news();

  private:
    enum class Mode { idle, target, drive };
    enum class JogState { none, queued, running };
    std::optional<Jog> plan(const AxisReport& report, double position);
    std::optional<Jog> judge(const AxisReport& report, std::int64_t now_us);
    void end_jog(const AxisReport& report);
    void fail(std::string why);
    void forget_learned();
    double rate_of(char speed) const { return speed == 'F' ? fast_rate_ : slow_rate_; }
    // The rate that bounds a jog's reach: the one measured, or a guess made pessimistic.
    double reach_rate(char speed) const;
    // The count's progress between the first and the last report that showed the jog running.
    std::optional<double> running_rate(const AxisReport& report) const;
    bool measured(char speed) const { return speed == 'F' ? fast_measured_ : slow_measured_; }
    void learn_rate(char speed, double rate);
    // Counts left before the bound in the direction sign.
    double room(double count, int sign) const;

    std::string name_;
    char west_up_, east_down_;
    char raise_, lower_;
    Mode mode_ = Mode::idle;
    double target_ = 0.0, tolerance_ = 0.5;
    CountBounds bounds_;
    int drive_sign_ = 0;
    bool drive_fast_ = false;
    bool arrived_ = false;
    bool stop_wanted_ = false;
    std::string fault_;
    std::string news_;
    int stalls_ = 0;
    int turns_ = 0;      // times the jog direction changed for this target
    int last_sign_ = 0;  // of the last jog for this target

    // The jog last asked for.
    JogState jog_state_ = JogState::none;
    Jog jog_;
    std::uint32_t jog_ids_ = 0;
    int jog_sign_ = 0;
    double jog_from_ = 0.0;
    bool jog_from_rest_ = false;  // planned on a report that showed the axis still
    std::uint64_t jog_exchange_ = 0;
    std::int64_t jog_start_us_ = 0;
    std::int64_t asked_at_us_ = 0;  // the report of the last step(), for the jog it gives
    double send_ms_ = 250;          // from that report to the jog going out, the last time
    bool jog_replaces_ = false;     // the jog asked for takes over a running one
    int judged_ = 0;                // reports of the jog after its start
    std::uint64_t judged_exchange_ = 0;
    bool seen_moving_ = false;
    std::optional<AxisReport> first_moving_;  // the first that showed it running, and progress
    std::optional<double> seen_rate_;         // counts per ms from there to the last such
    std::optional<double> last_error_;        // distance to the target at the last judged report
    std::optional<double> last_count_;        // the count at the last judged report
    int away_ = 0;                            // judged reports in a row that went the wrong way

    bool learned_ = false;
    bool fast_measured_ = false, slow_measured_ = false;
    double fast_rate_ = 0.5, slow_rate_ = 0.05;  // counts per ms until measured
};

}  // namespace rotd
