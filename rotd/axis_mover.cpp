/*
 * Turns each status report into at most one jog. step() deals with a drive fault first, then
 * decides whether the jog under way has ended, lets end_jog() learn direction and rate from it,
 * and asks plan() for the next. plan() marks its jog as under way before the caller has sent it,
 * so a jog that did not start has to be reported through jog_failed().
 */
#include "rotd/axis_mover.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace rotd {
namespace {

constexpr int max_duration = 9999;
constexpr int probe_duration = 500;         // the first jog of an axis, slow, to learn from
constexpr double fast_beyond_units = 1500;  // farther than a slow jog covers in this: fast
constexpr double measured_from = 20;        // counts: shorter jogs say little of the rate
constexpr int drive_duration = 2000;        // a jog by hand, renewed before it runs out
constexpr std::int64_t drive_renew_us = 1000 * 1000;
constexpr std::int64_t late_us = 2 * 1000 * 1000;  // past its duration (ms) a jog has ended

std::string fault_name(int code) {
    switch (code) {
        case 40:
            return "RunAway";
        case 41:
            return "Jammed";
        case 42:
            return "Limit";
        case 45:
        case 46:
        case 47:
            return "Overcurrent";
        default:
            return "fault " + std::to_string(code);
    }
}

// Clamped before the cast, so a long distance cannot overflow the int: 10000 counts at 0.5 a unit
// make 20000 units, cut to 9999, and later jogs cover the rest.
int duration_for(double distance, double rate) {
    const double d = std::round(distance / rate);
    return static_cast<int>(std::clamp(d, 1.0, static_cast<double>(max_duration)));
}

}  // namespace

AxisMover::AxisMover(std::string name, char raise_letter, char lower_letter)
    : name_(std::move(name)), raise_(raise_letter), lower_(lower_letter) {}

void AxisMover::aim(double target, double tolerance) {
    mode_ = Mode::target;
    target_ = target;
    tolerance_ = std::max(tolerance, 0.5);  // half a count: the nearest count will do
    arrived_ = false;
    fault_.clear();
    stalls_ = 0;
}

void AxisMover::drive(int sign, bool fast) {
    mode_ = Mode::drive;
    drive_sign_ = sign > 0 ? 1 : -1;
    drive_fast_ = fast;
    arrived_ = false;
    fault_.clear();
    stalls_ = 0;
}

void AxisMover::halt() {
    mode_ = Mode::idle;
}

std::string AxisMover::take_news() {
    return std::exchange(news_, {});
}

void AxisMover::fail(std::string why) {
    fault_ = std::move(why);
    news_ = "move ended: " + fault_;
    mode_ = Mode::idle;
}

void AxisMover::jog_failed(const std::string& why) {
    jogging_ = false;
    if (mode_ != Mode::idle)
        fail("the controller did not take the " + name_ + " jog (" + why + ")");
}

std::optional<Jog> AxisMover::step(const AxisReport& report, std::int64_t now_us) {
    // The jog is dropped without end_jog(), so a run cut short by a fault teaches neither
    // direction nor rate.
    if (report.fault() && (mode_ != Mode::idle || jogging_)) {
        jogging_ = false;
        if (mode_ != Mode::idle)
            fail("the " + name_ + " drive reports " + fault_name(report.status));
        return std::nullopt;
    }
    if (jogging_) {
        ++reports_since_jog_;
        if (report.moving()) jog_seen_moving_ = true;
        const bool late = now_us > jog_sent_us_ + std::int64_t{jog_.duration} * 1000 + late_us;
        // The first report after a jog may show the axis not yet turning, so without movement seen
        // it takes a second one to call the jog ended.
        const bool ended =
            late || (!report.moving() && (jog_seen_moving_ || reports_since_jog_ >= 2));
        if (!ended) {
            if (mode_ == Mode::drive && now_us >= jog_sent_us_ + drive_renew_us) {
                std::optional<Jog> j = plan(report.count);
                if (j) jog_sent_us_ = now_us;
                return j;
            }
            if (mode_ == Mode::target) {
                // A target that the jog under way moves away from, or would overshoot: a new
                // jog takes its place at once.
                const double error = target_ - report.count;
                const int sign = error > 0 ? 1 : -1;
                const double rate = jog_.speed == 'F' ? fast_rate_ : slow_rate_;
                // Where the jog will run out. From 1000, rising 600 units at 0.5, it lands at
                // 1300: a new target of 1200 is overshot by 100, more than the tolerance plus 50,
                // and the jog is replaced; 1260 is overshot by 40 and left to the next correction.
                const double landing = jog_from_ + jog_sign_ * rate * jog_.duration;
                const bool away = std::fabs(error) > tolerance_ && sign != jog_sign_;
                const bool beyond = (landing - target_) * jog_sign_ > tolerance_ + rate * 100;
                if (away || beyond) {
                    std::optional<Jog> j = plan(report.count);
                    // Set after plan(), which clears it for a target jog. The new jog starts with
                    // the axis perhaps still turning from the old one, so its rate would be false.
                    jog_replaced_ = true;
                    return j;
                }
            }
            return std::nullopt;
        }
        end_jog(report);
        if (mode_ == Mode::idle) return std::nullopt;
    }
    if (mode_ == Mode::idle) return std::nullopt;
    // Tested only with no jog under way: a count that merely passes the target is no arrival.
    if (mode_ == Mode::target && std::fabs(target_ - report.count) <= tolerance_) {
        arrived_ = true;
        mode_ = Mode::idle;
        return std::nullopt;
    }
    std::optional<Jog> j = plan(report.count);
    if (j) jog_sent_us_ = now_us;
    return j;
}

std::optional<Jog> AxisMover::plan(double position) {
    Jog j;
    int sign = 0;
    double distance = 0.0;
    if (mode_ == Mode::drive) {
        sign = drive_sign_;
        j.speed = drive_fast_ ? 'F' : 'S';
        j.duration = drive_duration;
    } else {
        const double error = target_ - position;
        sign = error > 0 ? 1 : -1;
        distance = std::fabs(error);
        // The probe is short because its direction may be wrong. At the initial 0.05 a unit, 10
        // counts take 200 units, while 100 counts would take 2000 and are cut to 500.
        if (!learned_ && !slow_measured_) {
            j.speed = 'S';
            j.duration = std::min(probe_duration, duration_for(distance, slow_rate_));
        } else if (distance > slow_rate_ * fast_beyond_units) {
            j.speed = 'F';
            // Half way on a guessed fast rate: too far could not be taken back.
            j.duration = duration_for(fast_measured_ ? distance : distance / 2, fast_rate_);
        } else {
            j.speed = 'S';
            j.duration = duration_for(distance, slow_rate_);
        }
    }
    j.letter = sign > 0 ? raise_ : lower_;
    jogging_ = true;
    jog_seen_moving_ = false;
    jog_replaced_ = mode_ == Mode::drive;
    jog_sign_ = sign;
    jog_ = j;
    jog_from_ = position;
    reports_since_jog_ = 0;
    return j;
}

void AxisMover::end_jog(const AxisReport& report) {
    jogging_ = false;
    const double moved = report.count - jog_from_;
    if (std::fabs(moved) < 1.0) {
        // With the direction unknown, a limit may only mean that the wrong letter was used, so it
        // does not end the move yet.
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
    if (!learned_) {
        learned_ = true;
        // A jog meant to raise that takes the count from 1000 to 970 gives -30: the letters change
        // places, and the next plan() uses them the right way round.
        if (moved * jog_sign_ < 0) {
            std::swap(raise_, lower_);
            news_ = name_ + ": jog " + std::string(1, lower_) +
                    " lowers the count on this controller; kept for this run";
        }
    }
    if (jog_replaced_ || std::fabs(moved) < measured_from) return;
    const double measured = std::fabs(moved) / jog_.duration;
    if (jog_.speed == 'F') {
        // The first measurement replaces the guess, later ones are averaged in: 0.5 followed by
        // 0.6 gives 0.55. A speed not yet measured is kept at a tenth or ten times the other.
        fast_rate_ = fast_measured_ ? (fast_rate_ + measured) / 2 : measured;
        fast_measured_ = true;
        if (!slow_measured_) slow_rate_ = fast_rate_ / 10;
    } else {
        slow_rate_ = slow_measured_ ? (slow_rate_ + measured) / 2 : measured;
        slow_measured_ = true;
        if (!fast_measured_) fast_rate_ = slow_rate_ * 10;
    }
}

}  // namespace rotd
