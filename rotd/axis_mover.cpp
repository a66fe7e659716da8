#include "rotd/axis_mover.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "rotd/motion_guard.h"

namespace rotd {
namespace {

constexpr int max_duration = 9999;
constexpr int probe_duration = 500;         // the first jog of an axis, or at a rate unknown
constexpr double fast_beyond_units = 1500;  // farther than a slow jog covers in this: fast
constexpr double measured_from = 20;        // counts: shorter runs say little of the rate
constexpr int drive_duration = 2000;        // a jog by hand, renewed before it runs out
constexpr std::int64_t drive_renew_us = 1000 * 1000;
constexpr std::int64_t late_us = 2 * 1000 * 1000;  // past its duration (ms) a jog has ended
constexpr int max_turns = 2;                       // direction changes allowed for one target
constexpr double still = 1.0;                      // counts: less is no movement
// A rate not yet measured may be this many times faster than guessed, for a jog's reach.
constexpr double unmeasured_margin = 4.0;
// A measured one may be this much faster on the next jog (a rate learned from few reports).
constexpr double measured_margin = 1.25;
// A jog running on is replaced when it would land this much beyond its target.
constexpr double overshoot_ms = 100;
// From a report to the moment a jog sent after it starts, until a jog sent shows it: at
// least the line's pause between frames.
constexpr double send_lag_ms = 250;
// A fast jog too short for reports to correct it goes no farther than would pass its target
// by the tolerance at this much above the measured rate.
constexpr double plan_margin = 1.1;
// A fast jog of a measured rate that would end short of its target is renewed when it has
// less than this left, so that the axis runs on instead of stopping and starting again.
constexpr double renew_ahead_ms = 1000;
// A jog at least this long is seen running by reports, which cut it short should it overshoot.
constexpr double watched_ms = 500;
// A fast jog shorter than this is left to a slow one: a drive's start and stop weigh more in it.
constexpr double shortest_fast_ms = 20;

int duration_for(double distance, double rate) {
    const double d = std::floor(distance / rate + 0.5);
    return static_cast<int>(std::clamp(d, 1.0, static_cast<double>(max_duration)));
}

}  // namespace

AxisMover::AxisMover(std::string name, char west_up, char east_down)
    : name_(std::move(name)),
      west_up_(west_up),
      east_down_(east_down),
      raise_(west_up),
      lower_(east_down) {}

void AxisMover::aim(double target, double tolerance, CountBounds bounds) {
    // A tracker sends the same target again and again: that is still the one move.
    const bool same = mode_ == Mode::target && std::fabs(target - target_) <= tolerance_;
    mode_ = Mode::target;
    target_ = target;
    tolerance_ = std::max(tolerance, 0.5);  // half a count: the nearest count will do
    bounds_ = bounds;
    arrived_ = false;
    fault_.clear();
    if (same) return;
    stalls_ = 0;
    turns_ = 0;
    last_sign_ = 0;
    last_error_.reset();
    away_ = 0;
}

void AxisMover::drive(int sign, bool fast, double tolerance, CountBounds bounds) {
    mode_ = Mode::drive;
    drive_sign_ = sign > 0 ? 1 : -1;
    drive_fast_ = fast;
    tolerance_ = std::max(tolerance, 0.5);
    bounds_ = bounds;
    arrived_ = false;
    fault_.clear();
    stalls_ = 0;
    last_count_.reset();
    away_ = 0;
}

void AxisMover::halt() {
    mode_ = Mode::idle;
    jog_state_ = JogState::none;
}

std::string AxisMover::take_news() {
    return std::exchange(news_, {});
}

void AxisMover::fail(std::string why) {
    fault_ = std::move(why);
    news_ = "move ended: " + fault_;
    mode_ = Mode::idle;
    jog_state_ = JogState::none;
}

void AxisMover::forget_learned() {
    learned_ = false;
    raise_ = west_up_;
    lower_ = east_down_;
    fast_measured_ = slow_measured_ = false;
    fast_rate_ = 0.5;
    slow_rate_ = 0.05;
}

void AxisMover::jog_taken(std::uint32_t id, std::uint64_t exchange, std::int64_t at_us) {
    if (jog_state_ != JogState::queued || id != jog_.id) return;
    jog_state_ = JogState::running;
    // How long from the report a jog that takes over a running one was planned on to the jog
    // going out (the line keeps a pause between frames); the frame's way to the controller is
    // the report's too.
    if (jog_replaces_)
        send_ms_ =
            std::clamp(static_cast<double>(at_us - asked_at_us_) / 1000.0, 0.0, 4 * send_lag_ms);
    jog_exchange_ = exchange;
    jog_start_us_ = at_us;
    judged_ = 0;
    seen_moving_ = false;
    first_moving_.reset();
    seen_rate_.reset();
    last_count_.reset();
    last_error_.reset();
    away_ = 0;
}

double AxisMover::reach_rate(char speed) const {
    return rate_of(speed) * (measured(speed) ? measured_margin : unmeasured_margin);
}

double AxisMover::room(double count, int sign) const {
    return sign > 0 ? bounds_.high - count : count - bounds_.low;
}

std::optional<double> AxisMover::running_rate(const AxisReport& report) const {
    // Only while the jog cannot have run out: then the axis ran all the time between the two.
    const std::int64_t runs_until = jog_start_us_ + std::int64_t{jog_.duration} * 1000;
    if (!first_moving_ || !report.moving() || report.at_us > runs_until) return std::nullopt;
    const double ms = static_cast<double>(report.at_us - first_moving_->at_us) / 1000.0;
    const double counts = std::fabs(report.count - first_moving_->count);
    if (ms <= 0 || counts < measured_from) return std::nullopt;
    return counts / ms;
}

void AxisMover::learn_rate(char speed, double rate) {
    if (speed == 'F') {
        fast_rate_ = fast_measured_ ? (fast_rate_ + rate) / 2 : rate;
        fast_measured_ = true;
        if (!slow_measured_) slow_rate_ = fast_rate_ / 10;
    } else {
        slow_rate_ = slow_measured_ ? (slow_rate_ + rate) / 2 : rate;
        slow_measured_ = true;
        if (!fast_measured_) fast_rate_ = slow_rate_ * 10;
    }
}

std::optional<Jog> AxisMover::step(const AxisReport& report, std::int64_t now_us) {
    asked_at_us_ = report.at_us;
    if (mode_ == Mode::idle) return std::nullopt;
    if (report.fault()) {
        fail("the " + name_ + " drive reports " + drive_fault_name(report.status));
        return std::nullopt;
    }
    // Past a bound, nothing goes on outwards: a jog of ours, or a hand move.
    const int out = report.count > bounds_.high + tolerance_  ? 1
                    : report.count < bounds_.low - tolerance_ ? -1
                                                              : 0;
    const int heading = jog_state_ != JogState::none ? jog_sign_
                        : mode_ == Mode::drive       ? drive_sign_
                                                     : 0;
    if (out != 0 && heading == out) {
        fail("the " + name_ + " axis is past its limit (count " +
             std::to_string(std::lround(report.count)) + ")");
        return std::nullopt;
    }
    if (jog_state_ == JogState::queued) return std::nullopt;
    if (jog_state_ == JogState::running) {
        // From before the jog, or judged already.
        if (report.exchange <= jog_exchange_ || report.exchange <= judged_exchange_)
            return std::nullopt;
        std::optional<Jog> j = judge(report, now_us);
        if (jog_state_ != JogState::none || mode_ == Mode::idle) return j;
    }
    if (mode_ == Mode::target && std::fabs(target_ - report.count) <= tolerance_ &&
        !report.moving()) {
        arrived_ = true;
        mode_ = Mode::idle;
        return std::nullopt;
    }
    return plan(report, report.count);
}

std::optional<Jog> AxisMover::judge(const AxisReport& report, std::int64_t now_us) {
    ++judged_;
    judged_exchange_ = report.exchange;
    if (report.moving()) {
        seen_moving_ = true;
        if (!first_moving_ && std::fabs(report.count - jog_from_) >= still) first_moving_ = report;
    }
    // The direction known is confirmed on every report: the count must not go the wrong way.
    // Until it is known the first jog is the test, and its end teaches it.
    bool wrong = false;
    if (mode_ == Mode::target) {
        const double error = std::fabs(target_ - report.count);
        wrong = last_error_ && error > *last_error_ + still && error > tolerance_;
        last_error_ = error;
    } else {
        wrong = last_count_ && (report.count - *last_count_) * drive_sign_ < -still;
    }
    last_count_ = report.count;
    away_ = wrong && learned_ ? away_ + 1 : 0;
    if (away_ >= 2) {
        forget_learned();
        fail("the " + name_ + " axis moves away from its target");
        news_ += "; what was learned of its jogs is forgotten";
        return std::nullopt;
    }

    const std::int64_t runs_until = jog_start_us_ + std::int64_t{jog_.duration} * 1000;
    const bool late = report.at_us > runs_until + late_us;
    // A jog that has had its whole time when the report was asked, and left the axis still
    // where it had moved it, has ended, seen running or not (a short one may never be).
    const bool ran_out = report.at_us >= runs_until && std::fabs(report.count - jog_from_) >= still;
    const bool ended = late || (!report.moving() && (seen_moving_ || judged_ >= 2 || ran_out));
    if (ended) {
        end_jog(report);
        jog_state_ = JogState::none;
        return std::nullopt;
    }
    if (const auto r = running_rate(report)) seen_rate_ = r;
    const double rate = seen_rate_.value_or(rate_of(jog_.speed));
    const double left_ms = std::max(0.0, static_cast<double>(runs_until - report.at_us) / 1000.0);
    const double landing = report.count + jog_sign_ * rate * left_ms;
    // Where the axis will be when a jog sent now starts: it runs on meanwhile.
    const double lag_ms =
        std::min(left_ms, std::max(static_cast<double>(now_us - report.at_us) / 1000.0, send_ms_));
    const double then_at = report.count + jog_sign_ * rate * lag_ms;
    // A jog taken over by a new one teaches the rate its progress showed, which the new one
    // is planned with.
    const bool progressing =
        learned_ && first_moving_ && (report.count - jog_from_) * jog_sign_ > 0;
    auto replace = [&](double from) {
        if (seen_rate_ && progressing) learn_rate(jog_.speed, *seen_rate_);
        return plan(report, from);
    };
    if (mode_ == Mode::drive) {
        // Renewed before it runs out, and cut short before it would pass the bound.
        const bool renew = now_us >= jog_start_us_ + drive_renew_us;
        const bool passes = room(landing, jog_sign_) < 0;
        if (!renew && !passes) return std::nullopt;
        return replace(then_at);
    }
    // A target that the jog under way has passed, or would overshoot: a new jog takes its
    // place at once, from where the axis will be by then.
    const double error = target_ - report.count;
    const bool passed = std::fabs(error) > tolerance_ && (error > 0 ? 1 : -1) != jog_sign_;
    const bool beyond = (landing - target_) * jog_sign_ > tolerance_ + rate * overshoot_ms;
    const bool renew = jog_.speed == 'F' && fast_measured_ && left_ms < renew_ahead_ms &&
                       (target_ - landing) * jog_sign_ > tolerance_;
    if (!passed && !beyond && !renew) return std::nullopt;
    return replace(passed ? report.count : then_at);
}

std::optional<Jog> AxisMover::plan(const AxisReport& report, double position) {
    Jog j;
    int sign = 0;
    if (mode_ == Mode::drive) {
        sign = drive_sign_;
        j.speed = drive_fast_ ? 'F' : 'S';
        const double left = room(position, sign);
        if (left <= tolerance_) {
            news_ = "hand move ended: the " + name_ + " axis is at the limit";
            stop_wanted_ = jog_state_ != JogState::none;
            halt();
            return std::nullopt;
        }
        // At a rate not yet measured the first jog is short, to measure it.
        const int most = measured(j.speed) ? drive_duration : probe_duration;
        j.duration = std::min(most, duration_for(left, reach_rate(j.speed)));
    } else {
        const double error = target_ - position;
        sign = error > 0 ? 1 : -1;
        const double distance = std::fabs(error);
        // Once the fast rate is measured, a fast jog goes all the way when reports will
        // correct it while it runs, or when it takes over a running jog whose progress showed
        // the rate. Else it goes no farther than would pass the target by the tolerance should
        // the drive run at the margin above the rate; what it leaves is the next jog's, sent
        // before it ends (judge()).
        const double full_ms = distance / fast_rate_;
        const bool rate_seen = jog_state_ == JogState::running && seen_rate_;
        const double fast_ms =
            full_ms >= watched_ms || rate_seen
                ? full_ms
                : std::min(full_ms, (distance + tolerance_) / (fast_rate_ * plan_margin));
        if (!learned_ && !slow_measured_) {
            j.speed = 'S';
            j.duration = std::min(probe_duration, duration_for(distance, slow_rate_));
        } else if (fast_measured_ && fast_ms >= shortest_fast_ms) {
            j.speed = 'F';
            j.duration = duration_for(fast_ms * fast_rate_, fast_rate_);
        } else if (!fast_measured_ && distance > slow_rate_ * fast_beyond_units) {
            j.speed = 'F';
            // Half way on a guessed fast rate: too far could not be taken back.
            j.duration = duration_for(distance / 2, fast_rate_);
        } else {
            j.speed = 'S';
            j.duration = duration_for(distance, slow_rate_);
        }
        // Never a jog that would end beyond the bound at the rate known.
        const double reach = std::floor(room(position, sign) / reach_rate(j.speed));
        j.duration = std::min(j.duration, static_cast<int>(std::clamp(reach, 1.0, 9999.0)));
        if (last_sign_ != 0 && sign != last_sign_ && ++turns_ > max_turns) {
            fail("the " + name_ + " axis turns round its target again and again");
            return std::nullopt;
        }
        last_sign_ = sign;
    }
    j.letter = sign > 0 ? raise_ : lower_;
    // Never further into a limit the controller shows: before the jogs are learned, the other
    // letter is the way the count is wanted.
    if (report.at_limit() &&
        j.letter == (protocol::axis_way(report.status) > 0 ? west_up_ : east_down_)) {
        if (learned_ || mode_ == Mode::drive) {
            fail("the " + name_ + " axis stands at its limit");
            return std::nullopt;
        }
        std::swap(raise_, lower_);
        j.letter = sign > 0 ? raise_ : lower_;
    }
    j.id = ++jog_ids_;
    jog_replaces_ = jog_state_ == JogState::running;
    jog_state_ = JogState::queued;
    jog_ = j;
    jog_sign_ = sign;
    jog_from_ = position;
    jog_from_rest_ = !report.moving() && position == report.count;
    return j;
}

void AxisMover::end_jog(const AxisReport& report) {
    const double moved = report.count - jog_from_;
    if (std::fabs(moved) < still) {
        if (report.at_limit() && learned_) {
            fail("the " + name_ + " axis stands at its limit");
            return;
        }
        if (++stalls_ >= 2) {
            fail("the " + name_ + " axis makes no progress");
            return;
        }
        // Before anything is learned a dish at one end of its travel cannot move on: try the
        // other letter once.
        if (!learned_) std::swap(raise_, lower_);
        return;
    }
    stalls_ = 0;
    // The direction, when the count went the same way all through the jog.
    const bool consistent = !first_moving_ || (first_moving_->count - jog_from_) * moved > 0;
    if (!learned_ && consistent) {
        learned_ = true;
        if (moved * jog_sign_ < 0) {
            std::swap(raise_, lower_);
            news_ = name_ + ": jog " + std::string(1, lower_) +
                    " lowers the count on this controller; kept for this run";
        }
    }
    // A rate only from a jog whose count went one way, the way its letter now says.
    if (!consistent || !learned_ || moved * (jog_.letter == raise_ ? 1 : -1) <= 0) return;
    const double ran_ms = static_cast<double>(report.at_us - jog_start_us_) / 1000.0;
    std::optional<double> rate = seen_rate_;
    if (jog_from_rest_ && ran_ms >= jog_.duration && std::fabs(moved) >= measured_from &&
        !report.at_limit()) {
        // Two measures of one jog that disagree say that a report was wrong: the faster is
        // taken, so that a jog planned on it ends short of its target rather than beyond.
        rate = std::max(std::fabs(moved) / jog_.duration, seen_rate_.value_or(0.0));
    }
    if (rate) learn_rate(jog_.speed, *rate);
}

}  // namespace rotd
