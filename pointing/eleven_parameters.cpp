/*
 * Reads the eleven parameters of a geostationary satellite's motion from text and computes from
 * them where it stands at a given Julian date. The reader yields a complete set or a failure that
 * says what is wrong. From such a set place_at gives longitude, latitude and radius, earth_fixed
 * makes a vector of them, and look_angles does this at three moments to get a velocity too before
 * passing both to the site's geometry. Time enters as days since the epoch, so date and epoch must
 * be on the same scale.
 */
#include "pointing/eleven_parameters.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>

#include "pointing/text_lines.h"
#include "pointing/utc_time.h"

namespace pointing {
namespace {

constexpr double sidereal_rate = 360.98564736629;  // degrees a day
constexpr double synchronous_radius = 42164.57;    // km
constexpr double deg = std::numbers::pi / 180.0;

// One row ties a name in the text to the member it fills. The reader's seen flags run parallel to
// the table, so a new row is at once accepted, limited and required.
struct Key {
    std::string_view name;
    double ElevenParameters::*field;
    double largest;  // the magnitude beyond which the value is no geostationary satellite's
};
// Names are in lower case because the reader lowers what it reads before comparing.
constexpr Key keys[] = {
    {"lm0", &ElevenParameters::lm0, 360.0},   {"lm1", &ElevenParameters::lm1, 10.0},
    {"lm2", &ElevenParameters::lm2, 1.0},     {"lonc", &ElevenParameters::lonc, 20.0},
    {"lonc1", &ElevenParameters::lonc1, 1.0}, {"lons", &ElevenParameters::lons, 20.0},
    {"lons1", &ElevenParameters::lons1, 1.0}, {"latc", &ElevenParameters::latc, 20.0},
    {"latc1", &ElevenParameters::latc1, 1.0}, {"lats", &ElevenParameters::lats, 20.0},
    {"lats1", &ElevenParameters::lats1, 1.0},
};

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Lines may come in any order, but none may repeat a name. The first fault ends the reading;
// faults in a line carry its number, for which blank and comment lines count too.
host::Result<ElevenParameters> read_eleven_parameters(std::string_view text) {
    using Out = host::Result<ElevenParameters>;
    ElevenParameters p;
    bool seen[std::size(keys)] = {};
    bool epoch_seen = false, name_seen = false;
    int number_of_line = 0;
    while (!text.empty()) {
        std::string_view line = next_line(text);
        ++number_of_line;
        const std::string where = "line " + std::to_string(number_of_line) + ": ";
        // Cut before the check for printable text, so a comment may hold any bytes.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        if (!printable_text(line)) return Out::failure(where + "a byte that is not printable text");
        const std::size_t cut = line.find_first_of(" \t=:");
        if (cut == std::string_view::npos) return Out::failure(where + "a name without a value");
        const std::string name = lower(line.substr(0, cut));
        // For "LM0 = 19.2" the name ends at the first space, the value is first "= 19.2" and, with
        // the sign removed, "19.2". A line such as "lm0 =" is left with an empty value and fails.
        std::string_view value = trim(line.substr(cut));
        if (!value.empty() && (value.front() == '=' || value.front() == ':'))
            value = trim(value.substr(1));
        if (value.empty()) return Out::failure(where + "a name without a value");
        if (name == "satellite") {
            if (name_seen) return Out::failure(where + "a second satellite name");
            if (value.size() > 80) return Out::failure(where + "a name of more than 80 characters");
            p.name = std::string(value);
            name_seen = true;
            continue;
        }
        if (name == "epoch") {
            if (epoch_seen) return Out::failure(where + "a second epoch");
            const host::Result<double> t = parse_utc(value);
            if (!t) return Out::failure(where + "the epoch is " + t.reason());
            p.epoch = *t;
            epoch_seen = true;
            continue;
        }
        std::size_t k = 0;
        while (k < std::size(keys) && keys[k].name != name) ++k;
        if (k == std::size(keys)) {
            // An unknown name is repeated in the message only when it is short and printable.
            return Out::failure(where + (name.size() <= 8 && printable_text(name)
                                             ? "unknown parameter " + name
                                             : std::string("unknown parameter")));
        }
        if (seen[k]) return Out::failure(where + "a second " + name);
        const std::optional<double> v = plain_number(value);
        if (!v) return Out::failure(where + name + " is not a number");
        // The limit itself is allowed: 360 passes for lm0.
        if (std::fabs(*v) > keys[k].largest) return Out::failure(where + name + " is out of range");
        p.*keys[k].field = *v;
        seen[k] = true;
    }
    // The epoch and every parameter in the table are required; the satellite's name may be absent.
    if (!epoch_seen) return Out::failure("the epoch is missing");
    for (std::size_t k = 0; k < std::size(keys); ++k)
        if (!seen[k]) return Out::failure(std::string(keys[k].name) + " is missing");
    return p;
}

// Longitude is a quadratic drift plus a daily swing, latitude a daily swing alone, and the size of
// each swing changes linearly with t. wt makes one turn in a sidereal day.
SatellitePlace place_at(const ElevenParameters& p, double julian_date) {
    const double t = julian_date - p.epoch;
    const double wt = sidereal_rate * t * deg;
    const double c = std::cos(wt), s = std::sin(wt);
    const double lon_c = p.lonc + p.lonc1 * t, lon_s = p.lons + p.lons1 * t;
    SatellitePlace out;
    double lon = p.lm0 + p.lm1 * t + p.lm2 * t * t + lon_c * c + lon_s * s;
    lon = std::fmod(lon, 360.0);
    if (lon < 0.0) lon += 360.0;
    // A tiny negative remainder such as -1e-20 rounds to exactly 360 when 360 is added, so it is
    // turned into 0 to keep the longitude below 360.
    out.longitude = lon >= 360.0 ? 0.0 : lon;
    out.latitude = (p.latc + p.latc1 * t) * c + (p.lats + p.lats1 * t) * s;
    const double drift = p.lm1 + 2.0 * p.lm2 * t;
    // The first term is Kepler's third law to first order: an eastward drift of 0.01 degrees a day
    // lowers the orbit by about 0.78 km. The second is the eccentricity's share, half the
    // longitude swing in radians: a swing of 0.1 degrees moves the radius by about 37 km either
    // way.
    out.radius = synchronous_radius * (1.0 - 2.0 / 3.0 * drift / sidereal_rate) +
                 synchronous_radius * std::numbers::pi / 360.0 * (lon_c * s - lon_s * c);
    return out;
}

// Kilometres, with x through longitude 0 on the equator and z to the north.
std::array<double, 3> earth_fixed(const SatellitePlace& place) {
    const double lat = place.latitude * deg, lon = place.longitude * deg;
    return {place.radius * std::cos(lat) * std::cos(lon),
            place.radius * std::cos(lat) * std::sin(lon), place.radius * std::sin(lat)};
}

LookAngles look_angles(const GeodeticSite& site, const ElevenParameters& p, double julian_date) {
    // Velocity is the difference over two seconds, halved, in km per second relative to the
    // turning earth. Present-day Julian dates held in a double are about 40 microseconds apart, so
    // a much shorter interval would lose accuracy to rounding.
    constexpr double second = 1.0 / 86400.0;
    const std::array<double, 3> r = earth_fixed(place_at(p, julian_date));
    const std::array<double, 3> before = earth_fixed(place_at(p, julian_date - second));
    const std::array<double, 3> after = earth_fixed(place_at(p, julian_date + second));
    const std::array<double, 3> v = {(after[0] - before[0]) / 2.0, (after[1] - before[1]) / 2.0,
                                     (after[2] - before[2]) / 2.0};
    return look_angles_earth_fixed(site, r, v);
}

}  // namespace pointing
