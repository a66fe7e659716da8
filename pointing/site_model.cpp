/*
 * Turns a site's calibration into two straight lines, one per axis, that link counts to angles,
 * and answers questions about positions and limits from them. SiteModel::build checks the values,
 * draws each line through the two sightings, then settles the limits and the park position; the
 * other methods only read what it stored. Azimuth has two scales: the lines work in a sky angle
 * that can run on past a full turn, while limits and callers use the compass. The hemisphere flag
 * set in build decides the conversion between them.
 */
#include "pointing/site_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "pointing/angles.h"

namespace pointing {
namespace {

// Both ends are included, and a count that is not a number fails.
bool within_counts(double count) {
    return count >= lowest_count && count <= highest_count;
}

// The compass azimuth that goes on past 360 or below 0 along the line, so that a range
// through north has no jump in it.
double running_compass(const CountLine& line, double count, bool southern) {
    // A sky angle of -200 at a northern site gives 380, not 20, which lets default_azimuth_range
    // see that the line has passed north.
    return (southern ? 360.0 : 180.0) - line.angle_at(count);
}

AzimuthRange default_azimuth_range(const CountLine& line, bool southern) {
    const double a = running_compass(line, lowest_count, southern);
    const double b = running_compass(line, highest_count, southern);
    const double lo = std::min(a, b), hi = std::max(a, b);
    // The line is straight, so its extremes lie at the two end counts. A range already within 0 to
    // 360 is kept unwrapped, a full turn or more becomes the whole circle, and the rest is
    // wrapped: 300 to 400 becomes 300 to 40, where a min above the max means through north.
    if (lo >= 0.0 && hi <= 360.0) return {lo, hi};
    if (hi - lo >= 360.0) return {0.0, 360.0};
    return {wrap_360(lo), wrap_360(hi)};  // through north
}

std::string range_text(double a, double b) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f to %.2f", a, b);
    return text;
}

// The format must take exactly one double.
std::string number(double v, const char* format) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

}  // namespace

host::Result<void> sighting_visible(const SiteValues& v, int index) {
    double lat = v.latitude, lon = v.longitude;
    // The conversion results are not looked at here, so the latitude and longitude must have been
    // checked before, as build does.
    convert_deg_min_to_deg(lat);
    convert_deg_min_to_deg(lon);
    const double sat = v.sightings[static_cast<std::size_t>(index)].longitude;
    const double elevation = sky_angles(lat, lon, sat).elevation;
    if (elevation >= 0.0) return {};
    return host::Result<void>::failure("the satellite at longitude " + number(sat, "%.1f") +
                                       " stands below the horizon of this site (elevation " +
                                       number(elevation, "%.1f") +
                                       " degrees): no count can have been read on it");
}

bool AzimuthRange::contains(double compass) const {
    // Through north the two tests are joined by "or": with 330 to 40, both 350 and 20 are inside
    // and 180 is not. The compass value is compared as given, without wrapping.
    return through_north() ? compass >= min || compass <= max : compass >= min && compass <= max;
}

host::Result<SiteModel> SiteModel::build(const SiteValues& v) {
    auto refuse = [](std::string why) { return host::Result<SiteModel>::failure(std::move(why)); };
    double lat = v.latitude, lon = v.longitude;
    if (convert_deg_min_to_deg(lat) != 0 || std::fabs(lat) > 90.0) {
        return refuse("the latitude is no angle from -90.00 to 90.00 (degrees.minutes)");
    }
    if (convert_deg_min_to_deg(lon) != 0 || std::fabs(lon) > 180.0) {
        return refuse("the longitude is no angle from -180.00 to 180.00 (degrees.minutes)");
    }
    // Written as a negated range so that a tolerance that is not a number is refused as well.
    if (!(v.tolerance > 0.0 && v.tolerance <= largest_tolerance)) {
        return refuse("the tolerance is not above 0 and at most 10 degrees");
    }
    const bool southern = southern_site(lat);
    SkyAngles sky[2];
    for (int i = 0; i < 2; ++i) sky[i] = sky_angles(lat, lon, v.sightings[i].longitude);
    const Sighting& s1 = v.sightings[0];
    const Sighting& s2 = v.sightings[1];

    // Tested before the lines are drawn, as equal longitudes would otherwise be reported as equal
    // azimuths.
    if (s1.longitude == s2.longitude) {
        return refuse("both sightings are of the satellite at longitude " +
                      number(s1.longitude, "%.1f") + ": the second must be another satellite");
    }
    for (int i = 0; i < 2; ++i) {
        if (const host::Result<void> seen = sighting_visible(v, i); !seen) {
            return refuse("satellite " + std::to_string(i + 1) + ": " + seen.reason());
        }
    }
    // Two different angles at one count would give a line no finite slope.
    if (s1.azimuth_count == s2.azimuth_count) {
        return refuse("the two sightings have the same azimuth count (" +
                      std::to_string(s1.azimuth_count) +
                      "): each axis needs a different count on each satellite");
    }
    if (s1.elevation_count == s2.elevation_count) {
        return refuse("the two sightings have the same elevation count (" +
                      std::to_string(s1.elevation_count) +
                      "): each axis needs a different count on each satellite");
    }
    // The line needs a slope other than zero, because the tolerance in counts is a division by it.
    const auto az =
        CountLine::through(s1.azimuth_count, sky[0].azimuth, s2.azimuth_count, sky[1].azimuth);
    if (!az) {
        return refuse(
            "the two satellites stand at the same azimuth: choose satellites further apart");
    }
    // Different satellites can share an elevation: from longitude 10, those at 0 and 20 stand
    // equally high on either side of south or north.
    const auto el = CountLine::through(s1.elevation_count, sky[0].elevation, s2.elevation_count,
                                       sky[1].elevation);
    if (!el) {
        return refuse("the two satellites stand at the same elevation: choose another satellite");
    }

    SiteModel m(*az, *el);
    m.lat_deg_ = lat;
    m.lon_deg_ = lon;
    m.southern_ = southern;
    m.tolerance_ = v.tolerance;
    for (int i = 0; i < 2; ++i)
        m.sighting_[i] = {compass_from_sky(sky[i].azimuth, southern), sky[i].elevation};

    const AzimuthRange az_default = default_azimuth_range(*az, southern);
    // Each limit falls back on its own to what the counts reach. An azimuth min above the max is
    // valid here, while for elevation it is refused below.
    m.az_range_ = {v.azimuth_min.value_or(az_default.min), v.azimuth_max.value_or(az_default.max)};

    const double e1 = el->angle_at(lowest_count), e2 = el->angle_at(highest_count);
    // The defaults are cut to 0 to 90: a line reaching from -5 to 95 gives 0 to 90. If it lies
    // wholly below the horizon, say -20 to -5, they come out as 0 and -5 and the next test refuses
    // them.
    m.el_range_ = {v.elevation_min.value_or(std::max(0.0, std::min(e1, e2))),
                   v.elevation_max.value_or(std::min(90.0, std::max(e1, e2)))};
    if (m.el_range_.min > m.el_range_.max) {
        return refuse(v.elevation_min || v.elevation_max
                          ? "elevation_min is above elevation_max"
                          : "the counts 40 to 65000 reach no elevation from 0 to 90 degrees");
    }

    // Limits set by hand that leave the dish nothing to point at would refuse every move.
    const double e_lo = std::min(e1, e2), e_hi = std::max(e1, e2);
    if (m.el_range_.max < e_lo || m.el_range_.min > e_hi) {
        return refuse("the elevation limits " + range_text(m.el_range_.min, m.el_range_.max) +
                      " lie beyond what the counts 40 to 65000 reach (" + range_text(e_lo, e_hi) +
                      ")");
    }
    // Two arcs of the compass meet where an end of one lies on the other.
    const AzimuthRange& set = m.az_range_;
    // Ends are tested both ways because one arc may lie wholly inside the other: with limits 90 to
    // 270 in a reach of 0 to 360, only the limits' own ends are contained.
    const bool some_azimuth = set.contains(az_default.min) || set.contains(az_default.max) ||
                              az_default.contains(set.min) || az_default.contains(set.max);
    if (!some_azimuth) {
        return refuse("the azimuth limits " + range_text(m.az_range_.min, m.az_range_.max) +
                      " lie beyond what the counts 40 to 65000 reach (" +
                      range_text(az_default.min, az_default.max) + ")");
    }

    if (v.park_azimuth.has_value() != v.park_elevation.has_value()) {
        return refuse("park_azimuth and park_elevation go together");
    }
    if (v.park_azimuth) {
        const Direction park{*v.park_azimuth, *v.park_elevation};
        // Must come after both ranges are set, since these methods use them. The middle count,
        // 32520, only chooses between turns and does not affect whether a count exists.
        if (!m.azimuth_count_for(park.azimuth, (lowest_count + highest_count) / 2.0) ||
            !m.elevation_count_for(park.elevation)) {
            return refuse("the park position lies outside the limits");
        }
        m.park_ = park;
    }
    return m;
}

double SiteModel::azimuth_at(double count) const {
    return compass_from_sky(az_line_.angle_at(count), southern_);
}

std::optional<double> SiteModel::azimuth_count_for(double compass, double from_count) const {
    if (!std::isfinite(compass) || !az_range_.contains(compass)) return std::nullopt;
    const double sky = sky_from_compass(compass, southern_);
    std::optional<double> best;
    // A dish that turns more than once round has more than one count for an azimuth.
    for (const double turn : {-360.0, 0.0, 360.0}) {
        // At 0.01 degrees per count a full turn is 36000 counts, so an azimuth may stand at both
        // 10000 and 46000; from 40000 the answer is 46000, the shorter way. The result is not
        // rounded.
        const double count = az_line_.count_at(sky + turn);
        if (!within_counts(count)) continue;
        if (!best || std::fabs(count - from_count) < std::fabs(*best - from_count)) best = count;
    }
    return best;
}

std::optional<double> SiteModel::elevation_count_for(double elevation) const {
    if (!std::isfinite(elevation) || !el_range_.contains(elevation)) return std::nullopt;
    const double count = el_line_.count_at(elevation);
    // Limits set by hand may go past what the counts reach, so passing the limits is not enough.
    if (!within_counts(count)) return std::nullopt;
    return count;
}

double SiteModel::azimuth_tolerance_counts() const {
    // A line may fall as the count rises, hence the absolute value: 0.1 degrees at -0.01 degrees
    // per count is 10 counts.
    return tolerance_ / std::fabs(az_line_.degrees_per_count());
}

double SiteModel::elevation_tolerance_counts() const {
    return tolerance_ / std::fabs(el_line_.degrees_per_count());
}

CountSpan SiteModel::elevation_counts() const {
    // On a falling line the lower elevation has the higher count, so the two are put in order. The
    // overlap that build demands keeps this span from being empty.
    const double a = el_line_.count_at(el_range_.min), b = el_line_.count_at(el_range_.max);
    return {std::max<double>(lowest_count, std::min(a, b)),
            std::min<double>(highest_count, std::max(a, b))};
}

std::optional<CountSpan> SiteModel::azimuth_counts_around(double count) const {
    if (!std::isfinite(count) || !within_counts(count) || !az_range_.contains(azimuth_at(count)))
        return std::nullopt;
    // The azimuth limits stand at these counts; between two of them the azimuth is either
    // within the limits all along or nowhere.
    std::vector<double> edges{static_cast<double>(lowest_count),
                              static_cast<double>(highest_count)};
    for (const double edge : {az_range_.min, az_range_.max}) {
        const double sky = sky_from_compass(edge, southern_);
        // Every turn on which a limit falls within the counts matters: a missed edge would leave a
        // stretch that is partly allowed, and the midpoint test below would judge it as a whole.
        for (const double turn : {-720.0, -360.0, 0.0, 360.0, 720.0}) {
            const double c = az_line_.count_at(sky + turn);
            if (within_counts(c)) edges.push_back(c);
        }
    }
    std::sort(edges.begin(), edges.end());
    // The allowed stretches between edges, joined where they meet; the one that holds count.
    std::optional<CountSpan> span;
    // Suppose the compass azimuth is the count divided by 100, with limits 90 to 270. The edges
    // are 40, 9000, 27000, 45000, 63000 and 65000. From 20000, the first stretch fails at its
    // midpoint (45.2), the second passes (180), and the third fails (0) and ends the search with
    // 9000 to 27000.
    for (std::size_t i = 1; i < edges.size(); ++i) {
        const double lo = edges[i - 1], hi = edges[i];
        if (!az_range_.contains(azimuth_at((lo + hi) / 2))) {
            if (span && span->high >= count) break;
            span.reset();
            continue;
        }
        if (!span) span = CountSpan{lo, hi};
        // Joining matters where an edge is no real barrier, as with limits 0 to 360, where the
        // dish may go on through north.
        span->high = hi;
    }
    // Rounding at a limit can leave a permitted count outside each stretch found; the span is then
    // that count alone, with no room to move.
    if (!span || span->low > count || span->high < count) return CountSpan{count, count};
    return *span;
}

}  // namespace pointing
