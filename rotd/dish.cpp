#include "rotd/dish.h"

#include <algorithm>
#include <cmath>

#include "pointing/angles.h"
#include "protocol/commands.h"
#include "protocol/status_codes.h"
#include "rotd/frame_intake.h"
#include "rotd/number_text.h"

namespace rotd {
namespace {

// The mover's letters are the controller's own jog letters ('E', 'W', 'D', 'U'; 'F', 'S').
protocol::Command jog_command(const Jog& j) {
    return protocol::jog(static_cast<protocol::JogDirection>(j.letter),
                         static_cast<protocol::JogSpeed>(j.speed),
                         static_cast<unsigned>(j.duration));
}

// Zero counts as negative; the callers pass the slope of an axis's line.
int sign_of(double v) {
    return v > 0 ? 1 : -1;
}

// Why a move cannot go on once the position is stale, by the last outcome.
std::string blind_reason(session::Outcome o, bool bad_replies) {
    if (bad_replies) return "the controller's replies fail their check";
    switch (o) {
        case session::Outcome::refused:
            return "the controller refuses every command (NAK)";
        case session::Outcome::offline:
            return "the controller is off line";
        case session::Outcome::serial_error:
            return "the serial line has failed";
        default:
            return "the controller does not answer";
    }
}

}  // namespace

Dish::Dish(ControllerLine& line, const pointing::SiteModel& site, const host::Clock& clock,
           const EventLog& log, std::int64_t poll_ms, std::string info)
    : line_(line),
      site_(site),
      clock_(clock),
      log_(log),
      poll_us_(poll_ms * host::us_per_ms),
      info_(std::move(info)),
      observer_(line.address()),
      last_poll_us_(clock.now_us() - std::max(poll_us_, idle_poll_us)) {
    observer_.subscribe([this](const LineState&, Change m) { on_change(m); });
}

// Tells of the daemon's own moves only. An axis turned by a frame client's jog shows in the
// controller's status, not here.
bool Dish::moving() const {
    return az_.active() || el_.active();
}

void Dish::service() {
    watch_hand_moves();
    watch_operator();
    watch_faults();
    if (!line_.idle()) return;
    // Out of step, the line is put back in step at once rather than at the next idle poll.
    if (moving() || !seen().in_step || seen().catching_up || clock_.now_us() >= next_poll_due_us())
        queue_poll();
}

std::optional<std::int64_t> Dish::next_wake_us() const {
    std::optional<std::int64_t> wake;
    // A busy line wakes the loop when it is done.
    if (line_.idle())
        wake = moving() || !seen().in_step || seen().catching_up ? clock_.now_us()
                                                                 : next_poll_due_us();
    for (const auto& [axis, hand] : {std::pair{&az_, &az_hand_}, std::pair{&el_, &el_hand_}})
        if (axis->driving() && (!wake || hand->until_us < *wake)) wake = hand->until_us;
    return wake;
}

void Dish::watch_hand_moves() {
    const std::int64_t now = clock_.now_us();
    for (auto [axis, hand] : {std::pair{&az_, &az_hand_}, std::pair{&el_, &el_hand_}}) {
        if (!axis->driving()) {
            *hand = {};
        } else if (now >= hand->until_us) {
            end_hand_move("not sent again within " +
                          std::to_string(hand_move_us_ / host::us_per_ms) + " ms");
            return;
        }
    }
}

void Dish::client_gone(ClientId who) {
    if ((az_.driving() && az_hand_.client == who) || (el_.driving() && el_hand_.client == who))
        end_hand_move("its client has gone");
}

void Dish::end_hand_move(const std::string& why) {
    // The other axis stops too: the stop frame stops both, and a jog cut short is no move.
    az_.halt();
    el_.halt();
    az_hand_ = {};
    el_hand_ = {};
    move_logged_done_ = true;
    log_.line("hand move ended: " + why);
    queue_stop();
}

bool Dish::operator_holds() const {
    return operator_active_ &&
           (!operator_still_ || clock_.now_us() < operator_still_since_us_ + operator_quiet_us_);
}

void Dish::watch_operator() {
    if (!operator_active_) return;
    // Each status after the operator's command: the quiet time counts from the first that
    // shows both axes still, and starts again when one shows motion.
    if (seen().status && seen().good_us != operator_status_us_ &&
        seen().good_us > operator_command_us_) {
        operator_status_us_ = seen().good_us;
        const bool still = !AxisReport{0, seen().status->az_status}.moving() &&
                           !AxisReport{0, seen().status->el_status}.moving();
        if (still && !operator_still_) operator_still_since_us_ = seen().good_us;
        operator_still_ = still;
    }
    if (operator_holds()) return;
    operator_active_ = false;
    if (operator_refusal_logged_)
        log_.line("the dish has been still for " +
                  std::to_string(operator_quiet_us_ / host::us_per_s) +
                  " s after the operator's command: rotator moves are taken again");
    operator_refusal_logged_ = false;
}

void Dish::watch_faults() {
    if (fault_refusal_.empty() || !seen().status) return;
    if (forbids_motion(*seen().status, Axis::azimuth) ||
        forbids_motion(*seen().status, Axis::elevation))
        return;
    log_.line("nothing forbids motion any more (" + fault_refusal_ +
              " before): rotator moves are taken again");
    fault_refusal_.clear();
}

int Dish::motion_refusal(bool az_needed, bool el_needed, const std::string& what) {
    if (operator_holds()) {
        if (!operator_refusal_logged_)
            log_.line(what + " refused: the operator has the dish (" + operator_what_ +
                      "); rotator moves are refused until the dish has been still for " +
                      std::to_string(operator_quiet_us_ / host::us_per_s) +
                      " s; more such are not logged");
        operator_refusal_logged_ = true;
        return rprt::rejected;
    }
    host::Result<void> allowed;
    if (az_needed) allowed = motion_allowed(*seen().status, Axis::azimuth);
    if (allowed && el_needed) allowed = motion_allowed(*seen().status, Axis::elevation);
    if (allowed) return rprt::ok;
    const std::string why = allowed.reason();
    if (why != fault_refusal_)
        log_.line(what + " refused: " + why +
                  "; rotator moves that need the axis are refused until it clears");
    fault_refusal_ = why;
    return rprt::io_error;
}

std::int64_t Dish::next_poll_due_us() const {
    // Nobody has asked where the dish is for a while: the line is left mostly free, and the
    // position still fresh when asked.
    const bool asked = clock_.now_us() < position_asked_us_ + asked_recently_us;
    return last_poll_us_ + (asked ? poll_us_ : std::max(poll_us_, idle_poll_us));
}

void Dish::queue_poll() {
    last_poll_us_ = clock_.now_us();
    const protocol::Command poll = protocol::query();
    line_.submit({RequestKind::poll, 0, poll.code, poll.data,
                  [this](const session::Result& r) { on_result(r, Sender::poll); }});
}

void Dish::on_result(const session::Result& r, Sender from) {
    take(observer_.observe(r, from, stamp_of(line_, clock_)));
}

void Dish::on_change(Change m) {
    const LineState& st = seen();
    if (m & change::client_command) hand_over(st.client_command, st.client_stops);
    // The daemon's own exchanges are taken up in their requests' done(), where what the
    // request itself learns (a jog taken or not) comes first.
    if (st.exchange_from != Sender::client || !(m & change::outcome)) return;
    take(m);
    // A client's status reply is a poll: the next idle poll waits a whole interval from it.
    if (m & change::status) last_poll_us_ = clock_.now_us();
}

void Dish::take(Change m) {
    const LineState& st = seen();
    // The controller's own reports, each time they change: a drive fault, a system alarm.
    if (m & change::faults)
        log_.line(st.faults.empty() ? "the controller reports no fault any more"
                                    : "the controller reports" + st.faults);
    if (m & change::status) {
        if (m & change::answering) log_.line("the controller answers again");
        after_status();
        if (changed_) changed_();
        return;
    }
    // A reply not believed for the line being out of step is not the controller's fault: the
    // line catches up, and nothing is logged of it.
    const bool bad = st.last_bad && !st.catching_up;
    if (m & (change::answering | change::bad_reply))
        log_.line("controller: " +
                  (bad ? "a reply that fails its check (" + st.last_error +
                             "), taken as no answer; " + std::to_string(st.bad_replies) + " so far"
                       : st.last_error));
    // A move cannot go on blind: once the position is stale, it ends.
    if (moving() && clock_.now_us() - st.good_us > position_fresh_us)
        end_move(blind_reason(st.last_outcome, bad));
    else if (changed_)
        changed_();
}

void Dish::end_move(const std::string& why) {
    az_.halt();
    el_.halt();
    fault_ = why;
    move_logged_done_ = true;
    log_.line("move ended: " + fault_);
    queue_stop();
    if (changed_) changed_();
}

void Dish::after_status() {
    if (!seen().status) return;
    const std::int64_t now = clock_.now_us();
    const bool was_moving = moving() || az_.jogging() || el_.jogging();
    // What forbids driving an axis ends a move that needs it (a drive fault the mover sees
    // itself, with the same words).
    for (const auto& [mover, axis] :
         {std::pair{&az_, Axis::azimuth}, std::pair{&el_, Axis::elevation}}) {
        const host::Result<void> allowed =
            mover->active() ? motion_allowed(*seen().status, axis) : host::Result<void>{};
        const std::string why = allowed ? "" : allowed.reason();
        if (!why.empty() && protocol::system_alarm(seen().status->system_status)) {
            end_move(why);
            return;
        }
    }
    const AxisReport az{az_count(), seen().status->az_status, seen().status_exchange,
                        seen().status_began_us};
    const AxisReport el{el_count(), seen().status->el_status, seen().status_exchange,
                        seen().status_began_us};
    if (auto j = az_.step(az, now)) queue_jog(*j, az_);
    report_news(az_);
    if (auto j = el_.step(el, now)) queue_jog(*j, el_);
    report_news(el_);
    // One axis that cannot go on ends the whole move, and whatever still runs is stopped.
    if (!az_.fault().empty() || !el_.fault().empty()) {
        fault_ = !az_.fault().empty() ? az_.fault() : el_.fault();
        if (moving()) {
            az_.halt();
            el_.halt();
        }
        if (was_moving) queue_stop();
        move_logged_done_ = true;
        return;
    }
    // Both axes are asked, so that neither keeps a stop it wanted for the next turn.
    const bool az_stop = az_.take_stop_wanted();
    const bool el_stop = el_.take_stop_wanted();
    if (az_stop || el_stop) queue_stop();
    if (!move_logged_done_ && !moving()) {
        move_logged_done_ = true;
        const Position p = position_now();
        log_.line("move done: azimuth " + two_decimals(p.azimuth) + ", elevation " +
                  two_decimals(p.elevation));
    }
}

void Dish::report_news(AxisMover& axis) {
    if (std::string news = axis.take_news(); !news.empty()) log_.line(news);
}

void Dish::queue_jog(const Jog& jog, AxisMover& axis) {
    const int which = &axis == &az_ ? 1 : 2;
    line_.drop(RequestKind::jog, which);
    protocol::Command command = jog_command(jog);
    line_.submit({RequestKind::jog, which, command.code, std::move(command.data),
                  [this, &axis, id = jog.id](const session::Result& r) {
                      const Change m = observer_.observe(r, Sender::move, stamp_of(line_, clock_));
                      const std::string& why = seen().last_error;
                      if (m & change::status) {
                          axis.jog_taken(id, line_.frames_sent(), line_.began_us());
                      } else if (axis.active() && r.outcome == session::Outcome::reply &&
                                 ++unsure_jogs_ <= max_unsure_jogs) {
                          // A reply spoilt on the line: whether the controller runs the jog is
                          // not known, so every axis is stopped and the move goes on from the
                          // next report.
                          log_.line("the " + axis.name() + " jog's reply cannot be taken (" + why +
                                    "): the dish is stopped and the move goes on");
                          az_.jog_stopped();
                          el_.jog_stopped();
                          queue_stop();
                      } else if (axis.active()) {
                          // The controller may or may not run it: the move ends, all stops.
                          axis.jog_failed();
                          const std::string what = r.outcome == session::Outcome::reply
                                                       ? "its reply cannot be taken: " + why
                                                       : outcome_text(r);
                          end_move("the controller did not take the " + axis.name() + " jog (" +
                                   what + ")");
                      }
                      take(m);
                  }});
}

void Dish::queue_stop() {
    line_.drop(RequestKind::jog);
    line_.submit_first({RequestKind::stop, 0, protocol::cmd_jog, "XS1000",
                        [this](const session::Result& r) { on_result(r, Sender::move); }});
}

void Dish::stop_on_exit() {
    const bool shown_moving = seen().status && (AxisReport{0, seen().status->az_status}.moving() ||
                                                AxisReport{0, seen().status->el_status}.moving());
    if (!moving() && !shown_moving) return;
    az_.halt();
    el_.halt();
    move_logged_done_ = true;  // a halted move is not done, whatever a late reply says
    const protocol::Command stop = protocol::stop();
    const session::Result r = line_.exchange_now(stop.code, stop.data, exit_stop_wait_us);
    // Only the controller's own answer to the stop confirms it.
    if (r.outcome == session::Outcome::reply &&
        protocol::reply_well_formed(stop.code, protocol::as_bytes(r.bytes))) {
        log_.line("stopped the dish on the way out");
        return;
    }
    log_.line("stop on the way out: " +
              (r.outcome == session::Outcome::reply ? "a reply that does not answer it"
                                                    : outcome_text(r)) +
              "; stop not confirmed");
}

void Dish::hand_over(const std::string& what, bool client_stops) {
    tell_track(what);
    const std::int64_t now = clock_.now_us();
    operator_active_ = true;
    operator_what_ = what;
    operator_command_us_ = now;
    operator_still_ = false;
    moved_by_ = "frame";
    if (!moving()) {
        // Every command for the axes from the frame port is in the log, the panel's jogs too.
        log_.line(what);
        return;
    }
    az_.halt();
    el_.halt();
    fault_.clear();
    cancelled_ = true;
    move_logged_done_ = true;
    log_.line("move cancelled: " + what);
    line_.drop(RequestKind::jog);
    if (!client_stops) queue_stop();
}

void Dish::client_result(const session::Result& r) {
    observer_.observe(r, Sender::client, stamp_of(line_, clock_));
}

int Dish::fresh_code() const {
    if (seen().status && clock_.now_us() - seen().good_us <= position_fresh_us) return rprt::ok;
    // Just started: the first poll is on its way, which is no sign of a dead controller.
    if (!answered()) return rprt::busy;
    switch (seen().last_outcome) {
        case session::Outcome::refused:
            return rprt::rejected;
        case session::Outcome::offline:
        case session::Outcome::serial_error:
            return rprt::io_error;
        default:
            return rprt::timeout;
    }
}

Position Dish::position() const {
    position_asked_us_ = clock_.now_us();
    return position_now();
}

Position Dish::position_now() const {
    const int code = fresh_code();
    if (code != rprt::ok) return {code, 0.0, 0.0};
    return {rprt::ok, site_.azimuth_at(az_count()), site_.elevation_at(el_count())};
}

int Dish::track_to(double azimuth, double elevation) {
    track_moving_ = true;
    const int code = set_position(azimuth, elevation);
    track_moving_ = false;
    return code;
}

int Dish::set_position(double azimuth, double elevation) {
    tell_track(asking("move", 'P'));
    if (line_.full()) return rprt::busy;  // its jogs could not be queued
    if (!(std::fabs(azimuth) <= 720.0) || !std::isfinite(elevation)) return rprt::invalid;
    if (const int code = fresh_code(); code != rprt::ok) return code;
    const auto az = site_.azimuth_count_for(pointing::wrap_360(azimuth), az_count());
    const auto el = site_.elevation_count_for(elevation);
    if (!az || !el) {
        if (!refusal_logged_)
            log_.line("move to azimuth " + two_decimals(azimuth) + ", elevation " +
                      two_decimals(elevation) + " refused: beyond the limits (azimuth " +
                      two_decimals(site_.azimuth_range().min) + " to " +
                      two_decimals(site_.azimuth_range().max) + ", elevation " +
                      two_decimals(site_.elevation_range().min) + " to " +
                      two_decimals(site_.elevation_range().max) +
                      "); more such are not logged until a move is taken");
        refusal_logged_ = true;
        return rprt::invalid;
    }
    refusal_logged_ = false;
    // An axis already within its tolerance of the target needs no motion.
    const bool az_needed = std::fabs(*az - az_count()) > site_.azimuth_tolerance_counts();
    const bool el_needed = std::fabs(*el - el_count()) > site_.elevation_tolerance_counts();
    if (const int code = motion_refusal(
            az_needed, el_needed,
            "move to azimuth " + two_decimals(azimuth) + ", elevation " + two_decimals(elevation));
        code != rprt::ok)
        return code;
    const bool new_move = !moving();
    if (new_move) unsure_jogs_ = 0;
    // For the log: a target the dish is at already starts no move; one that replaces the
    // target under way by more than the tolerance says so.
    const bool replaced =
        !new_move && (!target_counts_ ||
                      std::fabs(*az - target_counts_->first) > site_.azimuth_tolerance_counts() ||
                      std::fabs(*el - target_counts_->second) > site_.elevation_tolerance_counts());
    const bool starts = new_move && (az_needed || el_needed);
    cancelled_ = false;
    const pointing::CountSpan az_span =
        site_.azimuth_counts_around(*az).value_or(pointing::CountSpan{*az, *az});
    const pointing::CountSpan el_span = site_.elevation_counts();
    az_.aim(*az, site_.azimuth_tolerance_counts(), {az_span.low, az_span.high});
    el_.aim(*el, site_.elevation_tolerance_counts(), {el_span.low, el_span.high});
    fault_.clear();
    target_counts_ = std::pair{*az, *el};
    target_text_ = "azimuth " + two_decimals(pointing::wrap_360(azimuth)) + ", elevation " +
                   two_decimals(elevation);
    const std::string counts = " (counts " + std::to_string(std::lround(*az)) + ", " +
                               std::to_string(std::lround(*el)) + ")";
    if (new_move) move_logged_done_ = !starts;
    if (starts)
        log_.line(move_cause_ + "move to " + target_text_ + counts);
    else if (replaced)
        log_.line(move_cause_ + "target replaced: move to " + target_text_ + counts);
    else if (new_move && !move_cause_.empty())
        log_.line(move_cause_ + "the dish is there already (" + target_text_ + ")");
    target_ = {rprt::ok, pointing::wrap_360(azimuth), elevation};
    moved_by_ = track_moving_ ? "program" : "rotator";
    if (line_.idle()) after_status();  // the position is fresh: no need to wait for a poll
    return rprt::ok;
}

int Dish::stop() {
    tell_track(asking("stop", 'S'));
    az_.halt();
    el_.halt();
    cancelled_ = false;
    move_logged_done_ = true;
    const bool repeated = line_.waiting_for(RequestKind::stop);  // the line merges them
    queue_stop();
    // Everything stops: a frame client's command for the axes still waiting would undo it.
    const std::size_t dropped = line_.drop_clients(
        [](const LineRequest& r) { return protocol::moves_axes(r.code, r.data); },
        "a rotator client's stop came after it");
    if (dropped > 0)
        log_.line("stop; dropped " + std::to_string(dropped) +
                  " frame client command(s) for the axes waiting unsent");
    else if (!repeated)
        log_.line("stop");
    return rprt::ok;
}

int Dish::park() {
    tell_track(asking("park", 'K'));
    const auto p = site_.park();
    if (!p) return rprt::not_available;
    move_cause_ = "park: ";
    const int code = set_position(p->azimuth, p->elevation);
    move_cause_.clear();
    return code;
}

int Dish::move(int direction, int speed, ClientId from) {
    tell_track(asking("hand move", 'M'));
    if (speed < -1 || speed > 100) return rprt::invalid;
    AxisMover* axis = nullptr;
    int sign = 0;
    // Which way the count goes for the direction asked, from the slope of the axis's line.
    switch (direction) {
        case direction::up:
        case direction::down:
            axis = &el_;
            sign = sign_of(site_.elevation_degrees_per_count()) *
                   (direction == direction::up ? 1 : -1);
            break;
        case direction::left:
        case direction::right:
            // The compass azimuth falls as the geometry's angle rises.
            axis = &az_;
            sign = -sign_of(site_.azimuth_degrees_per_count()) *
                   (direction == direction::right ? 1 : -1);
            break;
        default:
            return rprt::invalid;
    }
    if (const int code = fresh_code(); code != rprt::ok) return code;
    const std::string what = "move by hand (M " + std::to_string(direction) + ")";
    if (const int code = motion_refusal(axis == &az_, axis == &el_, what); code != rprt::ok)
        return code;
    // A hand move stays within the limits: it stops at them, and it does not start from
    // beyond them.
    const bool on_az = axis == &az_;
    const double count = on_az ? az_count() : el_count();
    const double tolerance =
        on_az ? site_.azimuth_tolerance_counts() : site_.elevation_tolerance_counts();
    // An axis that a hand move left at its limit may stand just beyond it.
    std::optional<pointing::CountSpan> span = site_.elevation_counts();
    if (on_az) {
        span = site_.azimuth_counts_around(count);
        for (const double nudge : {-tolerance, tolerance})
            if (!span) span = site_.azimuth_counts_around(count + nudge);
    }
    if (!span || count < span->low - tolerance || count > span->high + tolerance) {
        log_.line(what + " refused: the " + axis->name() + " axis stands beyond the site's limits");
        return rprt::invalid;
    }
    if (!moving())
        log_.line(what + ", for " + std::to_string(hand_move_us_ / host::us_per_ms) +
                  " ms unless sent again");
    (axis == &az_ ? az_hand_ : el_hand_) = {from, clock_.now_us() + hand_move_us_};
    target_counts_.reset();
    target_text_.clear();
    cancelled_ = false;
    axis->drive(sign, speed > 50, tolerance, {span->low, span->high});
    moved_by_ = "rotator";
    fault_.clear();
    move_logged_done_ = false;
    if (line_.idle()) after_status();
    return rprt::ok;
}

int Dish::reset(int what) {
    tell_track(asking("reset", 'R'));
    if (what != 1) return rprt::invalid;
    const bool was_moving = moving();
    az_.halt();
    el_.halt();
    az_.clear_fault();
    el_.clear_fault();
    fault_.clear();
    cancelled_ = false;
    move_logged_done_ = true;
    line_.drop(RequestKind::jog);
    // A reset that waits already stands for this one, in the line's queue and in the log.
    const bool repeated = line_.waiting_for(RequestKind::misc);
    int refused = 0;
    for (const char* pair : {"RA", "RE"})
        if (!line_.submit({RequestKind::misc, 0, protocol::cmd_misc, pair,
                           [this](const session::Result& r) { on_result(r, Sender::move); }}))
            ++refused;
    if (refused > 0) return rprt::busy;
    // A move the reset cut short ends here, and the status says so (CANCELLED).
    if (was_moving) cancelled_ = true;
    if (!repeated)
        log_.line(was_moving
                      ? "reset of both drives (R 1): the move under way ended unfinished" +
                            (target_text_.empty() ? std::string() : " (to " + target_text_ + ")")
                      : std::string("reset of both drives"));
    return rprt::ok;
}

std::string Dish::status() const {
    std::string words;
    auto add = [&words](const char* w) { words.append(w).append(" "); };
    const bool fresh = fresh_code() == rprt::ok && seen().status;
    const int az = fresh ? seen().status->az_status : protocol::status::none;
    const int el = fresh ? seen().status->el_status : protocol::status::none;
    const bool az_moving = AxisReport{0, az}.moving() || az_.active();
    const bool el_moving = AxisReport{0, el}.moving() || el_.active();
    // Move West and the west limit are where the count rises when W raises it; the compass
    // azimuth then goes the way the line's slope says.
    const int count_sign_west = az_.raise_letter() == 'W' ? 1 : -1;
    const bool west_is_right = count_sign_west * -sign_of(site_.azimuth_degrees_per_count()) > 0;
    if (az_moving || el_moving) add("MOVING");
    if (az_moving) add("MOVING_AZ");
    namespace st = protocol::status;
    if (az == st::move_east) add(west_is_right ? "MOVING_LEFT" : "MOVING_RIGHT");
    if (az == st::move_west) add(west_is_right ? "MOVING_RIGHT" : "MOVING_LEFT");
    if (el_moving) add("MOVING_EL");
    if (el == st::move_up) add("MOVING_UP");
    if (el == st::move_down) add("MOVING_DOWN");
    if (el == st::up_limit) add("LIMIT_UP");
    if (el == st::down_limit) add("LIMIT_DOWN");
    if (az == st::east_limit) add(west_is_right ? "LIMIT_LEFT" : "LIMIT_RIGHT");
    if (az == st::west_limit) add(west_is_right ? "LIMIT_RIGHT" : "LIMIT_LEFT");
    if (AxisReport{0, az}.fault() || !az_.fault().empty()) add("FAULT_AZ");
    if (AxisReport{0, el}.fault() || !el_.fault().empty()) add("FAULT_EL");
    if (fresh && protocol::system_alarm(seen().status->system_status)) add("ALARM");
    if (cancelled_) add("CANCELLED");
    if (operator_holds()) add("OPERATOR");
    if (!fresh) add(answered() ? "NO_POSITION" : "STARTING");
    if (track_) words += track_->status_words();
    return words;
}

Limits Dish::limits() const {
    const pointing::AzimuthRange& az = site_.azimuth_range();
    const pointing::ElevationRange& el = site_.elevation_range();
    Limits l;
    // A range through north in the -180..+180 form: the west end below 0. Targets are taken
    // modulo 360, so both forms reach the same dish.
    l.min_az = az.through_north() ? az.min - 360.0 : az.min;
    l.max_az = az.max;
    l.min_el = el.min;
    l.max_el = el.max;
    return l;
}

}  // namespace rotd
