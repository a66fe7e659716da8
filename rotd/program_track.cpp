/*
 * Points the dish at one satellite by itself. service() runs a step when one is due: the clock
 * gives a Julian date, the orbit gives look angles for it, and the dish is either kept on them or,
 * while the satellite is out of reach, sent to wait where it will next come into reach. The phase
 * goes between waiting and following until end() sets ended, which nothing here leaves. The
 * constructor registers the track with the dish and the destructor takes it off, so the dish must
 * outlive it.
 */
#include "rotd/program_track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "pointing/angles.h"
#include "rotd/number_text.h"

namespace rotd {
namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr double us_per_day = 86400.0 * 1e6;

std::string degrees_text(double d, const char* format = "%.3f") {
    char text[32];
    std::snprintf(text, sizeof text, format, d);
    return text;
}

std::string look_text(const pointing::LookAngles& a) {
    return "azimuth " + two_decimals(a.azimuth) + ", elevation " + two_decimals(a.elevation);
}

// The angle on the sky between two directions, degrees.
double angle_apart(double az1, double el1, double az2, double el2) {
    const double c = std::sin(el1 * deg) * std::sin(el2 * deg) +
                     std::cos(el1 * deg) * std::cos(el2 * deg) * std::cos((az1 - az2) * deg);
    // Rounding can lift the cosine of two equal directions just above 1, where acos gives NaN,
    // hence the clamp. An azimuth difference shrinks with elevation: 10 degrees of it at elevation
    // 60 are about 5.0 on the sky.
    return std::acos(std::clamp(c, -1.0, 1.0)) / deg;
}

// The shorter way round: 359 and 1 differ by 358 as numbers, and 360 - 358 gives 2.
double azimuth_apart(double a, double b) {
    const double d = std::fabs(pointing::wrap_360(a) - pointing::wrap_360(b));
    return std::min(d, 360.0 - d);
}

}  // namespace

ProgramTrack::ProgramTrack(Dish& dish, const pointing::SiteModel& site, const host::Clock& clock,
                           const EventLog& log, TrackElements elements, UtcAnchor utc)
    : dish_(dish),
      site_(site),
      clock_(clock),
      log_(log),
      elements_(std::move(elements)),
      utc_(utc),
      geodetic_{site.latitude_deg(), site.longitude_deg(), 0.0},
      next_step_us_(clock.now_us()) {
    dish_.set_track(this);
}

ProgramTrack::~ProgramTrack() {
    dish_.set_track(nullptr);
}

// UTC is taken once, as the anchor, and then carried on by clock_: 43200 s after it the result is
// the anchor plus 0.5.
double ProgramTrack::julian_date() const {
    return utc_.julian_date + static_cast<double>(clock_.now_us() - utc_.clock_us) / us_per_day;
}

std::optional<pointing::LookAngles> ProgramTrack::look_at(double julian_date) const {
    const double minutes = (julian_date - elements_.orbit.epoch_julian_date()) * 1440.0;
    const pointing::OrbitState s = elements_.orbit.at(minutes);
    if (!s) return std::nullopt;
    return pointing::look_angles(geodetic_, s, julian_date);
}

pointing::LookAngles ProgramTrack::look_now() const {
    return look_at(julian_date()).value_or(pointing::LookAngles{});
}

bool ProgramTrack::in_reach(const pointing::LookAngles& a) const {
    // Any count of the axis will do: whether there is one within the limits is the same.
    return a.elevation > 0.0 && site_.azimuth_count_for(a.azimuth, pointing::lowest_count) &&
           site_.elevation_count_for(a.elevation);
}

// Expects from to be out of reach, as it is in step(). Coarse steps find the first sample in
// reach, then halving narrows the gap between out and in to a second; a gap of 60 s takes six
// halvings. The time returned was itself tested, so look_at() gives a position for it.
std::optional<double> ProgramTrack::next_rise(double from) const {
    constexpr double step_days = rise_search_step_s / 86400.0;
    double out = from;  // the last time known out of reach
    for (double t = from + step_days; t <= from + rise_search_days; t += step_days) {
        const auto a = look_at(t);
        if (!a) return std::nullopt;
        if (!in_reach(*a)) {
            out = t;
            continue;
        }
        // Halved to the second: the first moment in reach.
        double in = t;
        while (in - out > 1.0 / 86400.0) {
            const double mid = (in + out) / 2;
            const auto m = look_at(mid);
            if (m && in_reach(*m))
                in = mid;
            else
                out = mid;
        }
        return in;
    }
    return std::nullopt;
}

void ProgramTrack::service() {
    if (phase_ == Phase::ended) return;
    const std::int64_t now = clock_.now_us();
    if (now < next_step_us_) return;
    // Counted from now, not from the time that was due, so a late call is followed by one step and
    // not by a burst to catch up.
    next_step_us_ = now + track_step_us;
    step();
}

std::optional<std::int64_t> ProgramTrack::next_wake_us() const {
    if (phase_ == Phase::ended) return std::nullopt;
    return next_step_us_;
}

void ProgramTrack::step() {
    const double now = julian_date();
    // The age comes first because it may end the track, and an ended track must not move the dish.
    watch_age(now);
    if (phase_ == Phase::ended) return;
    const auto look = look_at(now);
    if (!look) {
        end("the orbit model gives no position for " + elements_.label() + " at " + utc_text(now));
        return;
    }
    const Position p = dish_.position();
    if (p.code != rprt::ok) return;  // the dish says why in the log; nothing to aim from
    if (!started_) {
        started_ = true;
        log_.line("program track of " + elements_.label() + " from " + elements_.file +
                  ": elements " + degrees_text(elements_.age_days(now), "%.1f") +
                  " days old (limit " + degrees_text(elements_.max_age_days, "%.1f") +
                  "), now at " + look_text(*look));
    }
    if (in_reach(*look)) {
        if (phase_ == Phase::waiting) log_.line("program track: in reach at " + look_text(*look));
        phase_ = Phase::following;
        // With rise_ and rise_looked_at_ both empty, the next step out of reach searches at once
        // instead of waiting out the hour.
        rise_.reset();
        rise_look_.reset();
        rise_looked_at_.reset();
        measure(p, *look);
        aim(*look);
        return;
    }
    if (phase_ == Phase::following) {
        log_minute();  // the part of a minute followed
        // The move to the next rise is then not counted as pointing error; measure() starts again
        // at the next arrival.
        acquired_ = false;
        phase_ = Phase::waiting;
        log_.line("program track: out of reach at " + look_text(*look) +
                  (look->elevation <= 0.0 ? " (below the horizon)" : " (beyond the limits)"));
    }
    // Where it next comes into reach: looked for once, and again when that time has passed
    // without it, or an hour after a search that found nothing.
    const bool due =
        rise_ ? now >= *rise_ : !rise_looked_at_ || now - *rise_looked_at_ >= 1.0 / 24.0;
    if (due) {
        rise_looked_at_ = now;
        rise_ = next_rise(now);
        rise_look_ = rise_ ? look_at(*rise_) : std::nullopt;
        if (rise_look_)
            log_.line("program track: waiting at " + look_text(*rise_look_) +
                      ", where it comes into reach at " + utc_text(*rise_));
        else
            log_.line("program track: not in reach within the next " +
                      degrees_text(rise_search_days * 24, "%.0f") +
                      " hours; the dish stays, and the search is made again in an hour");
    }
    // Repeated at each waiting step: aim() does nothing while the dish is there, and sends it back
    // if it has left.
    if (rise_look_) aim(*rise_look_);
}

void ProgramTrack::aim(const pointing::LookAngles& target) {
    const Position p = dish_.position();
    if (p.code != rprt::ok) return;
    // The tolerance applies to each axis by itself, not to the angle on the sky that measure()
    // reports. One axis beyond it is enough for a move.
    const double tolerance = site_.tolerance_deg();
    if (azimuth_apart(p.azimuth, target.azimuth) <= tolerance &&
        std::fabs(p.elevation - target.elevation) <= tolerance)
        return;
    dish_.track_to(target.azimuth, target.elevation);
}

void ProgramTrack::measure(const Position& p, const pointing::LookAngles& target) {
    // From the dish's first arrival on the satellite: the way there is no error of the track.
    const double tolerance = site_.tolerance_deg();
    if (!acquired_ && azimuth_apart(p.azimuth, target.azimuth) <= tolerance &&
        std::fabs(p.elevation - target.elevation) <= tolerance)
        acquired_ = true;
    if (!acquired_) return;
    const double error = angle_apart(p.azimuth, p.elevation, target.azimuth, target.elevation);
    worst_ever_ = std::max(worst_ever_, error);
    const std::int64_t now = clock_.now_us();
    // The closed minute is logged before this error is added, so the error counts for the new one.
    // An end at 120 s, seen at 121, moves to 180; seen only at 250, after a gap, 180 is already
    // past and the new end is 310.
    if (minute_measured_ && now >= minute_end_us_) {
        log_minute();
        // The minutes follow on from each other while the track follows.
        minute_end_us_ += 60 * host::us_per_s;
        if (minute_end_us_ <= now) minute_end_us_ = now + 60 * host::us_per_s;
    } else if (!minute_measured_) {
        minute_end_us_ = now + 60 * host::us_per_s;
    }
    minute_measured_ = true;
    minute_worst_ = std::max(minute_worst_, error);
}

void ProgramTrack::log_minute() {
    if (!minute_measured_) return;
    log_.line("program track: worst pointing error " + degrees_text(minute_worst_) +
              " degrees in the minute to " + utc_text(julian_date()));
    minute_measured_ = false;
    minute_worst_ = 0.0;
}

void ProgramTrack::watch_age(double now) {
    const double age = elements_.age_days(now);
    const double left = elements_.max_age_days - age;
    if (left < 0.0) {
        end("the elements of " + elements_.label() + " are now " + degrees_text(age, "%.1f") +
            " days old, beyond the limit of " + degrees_text(elements_.max_age_days, "%.1f") +
            " days; fetch fresh elements");
        return;
    }
    // Warns once a day at most. With a limit of 14 days and an age of 13.5, left is 0.5 and the
    // limit falls at now + 0.5.
    if (left >= age_warning_days || (age_warned_at_ && now - *age_warned_at_ < 1.0)) return;
    age_warned_at_ = now;
    log_.line("program track: the elements of " + elements_.label() + " reach their age limit (" +
              degrees_text(elements_.max_age_days, "%.1f") + " days) at " + utc_text(now + left) +
              ", in " + degrees_text(left, "%.1f") + " days; fetch fresh elements before then");
}

// Gives the dish no command. The unfinished minute is logged first, so its line stands before the
// one about the end, and the reason is kept for info().
void ProgramTrack::end(const std::string& why) {
    if (phase_ == Phase::following) log_minute();
    phase_ = Phase::ended;
    end_reason_ = why;
    log_.line("program track ended: " + why);
}

void ProgramTrack::operator_command(const std::string& what) {
    // A track that has already ended keeps its first reason.
    if (phase_ == Phase::ended) return;
    end(what + " (the operator's hand wins)");
}

// Each word brings its own trailing space, so they can be joined as they are; an ended track gives
// an empty text.
std::string ProgramTrack::status_words() const {
    std::string words;
    if (phase_ == Phase::following) words += "TRACKING ";
    if (phase_ == Phase::waiting) words += "TRACK_WAITING ";
    if (phase_ != Phase::ended &&
        elements_.max_age_days - elements_.age_days(julian_date()) < age_warning_days)
        words += "TRACK_AGE_WARNING ";
    return words;
}

std::string ProgramTrack::info() const {
    const std::string head = "; program track of " + elements_.label();
    if (phase_ == Phase::ended) return head + " ended: " + end_reason_;
    return head + (phase_ == Phase::following ? ", following" : ", waiting for it") +
           ", elements " + degrees_text(elements_.age_days(julian_date()), "%.1f") +
           " days old (limit " + degrees_text(elements_.max_age_days, "%.1f") + ")";
}

}  // namespace rotd
