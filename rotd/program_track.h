#pragma once
// Program track: the daemon follows a satellite by itself from its element set. Once a second
// it works out where the satellite stands in the site's sky and, when the dish points further
// off than the site's tolerance on an axis, moves it there through Dish::set_position, so that
// every limit and safety rule of a rotator client's move applies and the controller line is
// paced as for P. While the satellite is below the horizon or outside the limits, the dish
// waits where it will next come into reach (searched for ahead, up to a day), and follows
// again once it does.
//
// The track ends, and the log says why, when an operator's command for the axes comes (a
// rotator client's P, K, M, S or R, a frame client's jog or stop: the operator's hand wins),
// when the elements pass their age limit, or when the orbit model gives no position. The
// worst pointing error of each minute of following (from the dish's arrival on the satellite)
// is logged.
#include <cstdint>
#include <optional>
#include <string>

#include "host/core/clock.h"
#include "pointing/look_angles.h"
#include "pointing/site_model.h"
#include "rotd/dish.h"
#include "rotd/event_log.h"
#include "rotd/track_elements.h"
#include "rotd/track_hook.h"

namespace rotd {

// UTC as the track reads it: the Julian date at one reading of the daemon's clock, from which
// the clock's microseconds run on.
struct UtcAnchor {
    double julian_date = 0.0;
    std::int64_t clock_us = 0;
};

inline constexpr std::int64_t track_step_us = host::us_per_s;
// How far ahead the place of the next rise into reach is looked for, and in what steps (a
// low pass in reach for less than a step may be missed).
inline constexpr double rise_search_days = 1.0;
inline constexpr double rise_search_step_s = 10.0;

class ProgramTrack final : public TrackHook {
  public:
    enum class Phase { following, waiting, ended };

    // Starts at once: hooks itself to the dish for the operator's commands.
    ProgramTrack(Dish& dish, const pointing::SiteModel& site, const host::Clock& clock,
                 const EventLog& log, TrackElements elements, UtcAnchor utc);
    ~ProgramTrack() override;
    ProgramTrack(const ProgramTrack&) = delete;
    ProgramTrack& operator=(const ProgramTrack&) = delete;

    // After the dish's own service(): the step of the track when one is due.
    void service();
    std::optional<std::int64_t> next_wake_us() const;

    Phase phase() const { return phase_; }
    // UTC now, as a Julian date.
    double julian_date() const;
    // Where the satellite stands now.
    pointing::LookAngles look_now() const;
    // The worst pointing error seen while following, once the dish had come onto the
    // satellite, degrees.
    double worst_error() const { return worst_ever_; }

    void operator_command(const std::string& what) override;
    std::string status_words() const override;
    std::string info() const override;

  private:
    void step();
    void end(const std::string& why);
    bool in_reach(const pointing::LookAngles& a) const;
    // The look angles at the Julian date, or nothing when the model gives no position.
    std::optional<pointing::LookAngles> look_at(double julian_date) const;
    // The Julian date of the next time the satellite comes into reach, within the search.
    std::optional<double> next_rise(double from) const;
    void aim(const pointing::LookAngles& target);
    void measure(const Position& p, const pointing::LookAngles& target);
    // The worst error of the minute (or the part of it) followed, to the log.
    void log_minute();
    void watch_age(double now);

    Dish& dish_;
    const pointing::SiteModel& site_;
    const host::Clock& clock_;
    const EventLog& log_;
    TrackElements elements_;
    UtcAnchor utc_;
    pointing::GeodeticSite geodetic_;

    Phase phase_ = Phase::following;
    bool started_ = false;  // the first step with a position has been taken
    std::int64_t next_step_us_ = 0;
    std::optional<double> rise_;            // while waiting: when it comes into reach
    std::optional<double> rise_looked_at_;  // when that was searched for
    std::optional<pointing::LookAngles> rise_look_;
    bool acquired_ = false;  // the dish has come onto the satellite since following began
    double minute_worst_ = 0.0;
    std::int64_t minute_end_us_ = 0;
    bool minute_measured_ = false;
    double worst_ever_ = 0.0;
    std::optional<double> age_warned_at_;  // the last warning of the age limit
    std::string end_reason_;
};

}  // namespace rotd
