/*
 * Picks one element set out of a file and checks that an orbit can be made from it and that its
 * epoch is near enough to the present to follow. load_track_elements runs these steps in order and
 * stops at the first that fails, with a reason meant for the operator. The other functions supply
 * the name match, the age limit and the wording of labels and times.
 */
#include "rotd/track_elements.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "host/core/quoted.h"
#include "host/core/regular_file.h"

namespace rotd {
namespace {

// The Julian date of 1970-01-01 00:00 UTC; the half is there because Julian days begin at noon.
constexpr double unix_epoch_julian_date = 2440587.5;

std::string trimmed_lower(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::string out;
    for (const char c : s) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Case and outer spaces don't count in a name. The catalog number is compared as text, so "00005"
// does not match number 5.
bool names(const pointing::ElementSet& set, const std::string& wanted) {
    const std::string w = trimmed_lower(wanted);
    return trimmed_lower(set.name) == w || std::to_string(set.catalog_number) == w;
}

std::string days_text(double days) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", days);
    return text;
}

}  // namespace

std::string set_label(const pointing::ElementSet& set) {
    const std::string catalog = "catalog " + std::to_string(set.catalog_number);
    return set.name.empty() ? catalog : set.name + " (" + catalog + ")";
}

// A limit given by the operator wins for either kind of orbit; the defaults apply only without
// one.
double age_limit_days(const pointing::Orbit& orbit, std::optional<double> given_days) {
    if (given_days) return *given_days;
    return orbit.deep_space() ? default_deep_space_age_days : default_near_earth_age_days;
}

std::string utc_text(double julian_date) {
    // Rounded to whole seconds first, since a Julian date in a double can fall just short of a
    // full minute and the text, which drops the seconds, would show the minute before. For
    // example, 2440588.0 is 0.5 days after the epoch, 43200 s, and reads 1970-01-01 12:00 UTC.
    const double seconds = std::round((julian_date - unix_epoch_julian_date) * 86400.0);
    const auto t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!std::isfinite(seconds) || !::gmtime_r(&t, &tm)) return "?";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    return text;
}

host::Result<TrackElements> load_track_elements(const std::string& path, const std::string& sat,
                                                std::optional<double> max_age_days, double now) {
    auto fail = [](std::string why) {
        return host::Result<TrackElements>::failure(std::move(why));
    };
    const std::string file = host::quoted(path);
    std::string text;
    if (const host::FileError e = host::read_regular_file(path, largest_element_file, text)) {
        return fail("cannot read the element file " + file + ": " + e.reason());
    }
    const auto sets = pointing::read_element_file(text);
    if (!sets) {
        return fail(path + ": " + sets.reason());
    }
    const pointing::ElementSet* chosen = nullptr;
    if (sat.empty()) {
        // Without a name the choice must be unambiguous, so an empty list is refused here just as
        // several sets are.
        if (sets->size() != 1) {
            return fail(file + " holds " + std::to_string(sets->size()) +
                        " element sets: name the one to follow with --sat NAME");
        }
        chosen = &sets->front();
    } else {
        // The first match in file order is taken, even if a later set has the same name.
        for (const pointing::ElementSet& s : *sets)
            if (names(s, sat)) {
                chosen = &s;
                break;
            }
        if (!chosen) {
            return fail(file + " holds no element set named " + host::quoted(sat) + " (" +
                        std::to_string(sets->size()) + " sets in it)");
        }
    }
    const auto orbit = pointing::Orbit::from(*chosen);
    if (!orbit) {
        return fail(file + ": the set " + set_label(*chosen) +
                    " gives no orbit: " + orbit.reason());
    }
    TrackElements t{path, *chosen, *orbit, 0.0};
    // Set only now because the default limit depends on the orbit, and needed before the age test
    // below.
    t.max_age_days = age_limit_days(t.orbit, max_age_days);
    const double age = t.age_days(now);
    const std::string epoch = "its epoch is " + utc_text(t.orbit.epoch_julian_date());
    // An age equal to the limit still passes: with a limit of 10 days, 10.0 is followed and 10.1
    // refused.
    if (age > t.max_age_days) {
        return fail(file + ": the set " + t.label() + " is too old to follow: " + epoch + ", " +
                    days_text(age) + " days ago, beyond the limit of " + days_text(t.max_age_days) +
                    " days for " + (t.orbit.deep_space() ? "deep space" : "near-earth") +
                    " orbits (--track-max-age); fetch fresh elements");
    }
    // A negative age means an epoch still to come. A lead of up to largest_future_days is
    // accepted; beyond it the clock is as suspect as the elements.
    if (age < -largest_future_days) {
        return fail(file + ": the set " + t.label() + " is dated ahead: " + epoch + ", " +
                    days_text(-age) + " days from now (is the clock right?)");
    }
    return t;
}

}  // namespace rotd
