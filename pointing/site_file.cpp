/*
 * Reads the text of a site file into SiteValues and writes SiteValues back as such a text. Parsing
 * goes line by line: a table entry found by the key's name says how its number is checked and
 * which field takes it, while satellite and beam_width lines take paths of their own. The first
 * fault ends the parse, so the caller gets either a whole set of values or one reason with its
 * line. Missing keys and the two sightings can be judged only after the last line. The writer
 * prints numbers in a form from which the parser gets the same doubles.
 */
#include "pointing/site_file.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <system_error>

#include "host/core/quoted.h"
#include "pointing/angles.h"
#include "pointing/site_model.h"
#include "pointing/text_lines.h"

namespace pointing {
namespace {

// Selects the range test in check_value. The site's own longitude and a satellite's are separate
// kinds because the first is entered as degrees.minutes and the second as decimal degrees.
enum class Kind { latitude, longitude, sat_longitude, count, azimuth, elevation, tolerance };

// The store function does no checking of its own: parse_site_file calls it only after check_value
// has passed the number. That is why the casts to int in the table lose nothing, a count being
// whole and from 40 to 65000 by then.
struct Key {
    std::string_view name;
    Kind kind;
    bool required;
    std::function<void(SiteValues&, double)> store;
};

// An entry's place in this table is also its index in seen_on in parse_site_file, so a new key
// means raising the array size in both places. The table is static, which keeps the pointers that
// find_key returns valid.
const std::array<Key, 15>& keys() {
    static const std::array<Key, 15> table{{
        {"latitude", Kind::latitude, true, [](SiteValues& v, double x) { v.latitude = x; }},
        {"longitude", Kind::longitude, true, [](SiteValues& v, double x) { v.longitude = x; }},
        {"sat1_longitude", Kind::sat_longitude, true,
         [](SiteValues& v, double x) { v.sightings[0].longitude = x; }},
        {"sat1_azimuth_count", Kind::count, true,
         [](SiteValues& v, double x) { v.sightings[0].azimuth_count = static_cast<int>(x); }},
        {"sat1_elevation_count", Kind::count, true,
         [](SiteValues& v, double x) { v.sightings[0].elevation_count = static_cast<int>(x); }},
        {"sat2_longitude", Kind::sat_longitude, true,
         [](SiteValues& v, double x) { v.sightings[1].longitude = x; }},
        {"sat2_azimuth_count", Kind::count, true,
         [](SiteValues& v, double x) { v.sightings[1].azimuth_count = static_cast<int>(x); }},
        {"sat2_elevation_count", Kind::count, true,
         [](SiteValues& v, double x) { v.sightings[1].elevation_count = static_cast<int>(x); }},
        {"park_azimuth", Kind::azimuth, false, [](SiteValues& v, double x) { v.park_azimuth = x; }},
        {"park_elevation", Kind::elevation, false,
         [](SiteValues& v, double x) { v.park_elevation = x; }},
        {"tolerance", Kind::tolerance, false, [](SiteValues& v, double x) { v.tolerance = x; }},
        {"azimuth_min", Kind::azimuth, false, [](SiteValues& v, double x) { v.azimuth_min = x; }},
        {"azimuth_max", Kind::azimuth, false, [](SiteValues& v, double x) { v.azimuth_max = x; }},
        {"elevation_min", Kind::elevation, false,
         [](SiteValues& v, double x) { v.elevation_min = x; }},
        {"elevation_max", Kind::elevation, false,
         [](SiteValues& v, double x) { v.elevation_max = x; }},
    }};
    return table;
}

// Names are compared exactly, case included. The result points into the table, so subtracting
// keys().data() gives the entry's index; null means an unknown key.
const Key* find_key(std::string_view name) {
    for (const Key& k : keys())
        if (k.name == name) return &k;
    return nullptr;
}

// A count as a person writes one: digits, a sign before them, and a decimal point (or comma)
// with digits after it, no exponent.
bool plain_count(std::string_view s) {
    // The whole text must be used up: "1200" and "+1200.0" pass, while "1e3", ".5" and "12." fail.
    // A text such as "1200.5" passes here and is refused later by check_value, which wants a whole
    // number.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

// A decimal number in the C form, or with a comma for the point; nothing after it.
std::optional<double> parse_number(std::string_view s) {
    std::string text(s);
    const auto comma = text.find(',');
    // A comma becomes a point only when the text has no point, so "19,2" reads as 19.2. In
    // "1,234.5" the comma stays, from_chars stops at it, and the test on end below refuses the
    // text instead of reading it as 1.
    if (comma != std::string::npos && text.find('.') == std::string::npos) text[comma] = '.';
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
    double v = 0.0;
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", hence the test for a finite value. An empty text or
    // a number too large for a double comes back as an error in ec.
    if (ec != std::errc() || end != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The value's fault, or empty when it is right for its kind.
std::string check_value(Kind kind, double v) {
    switch (kind) {
        case Kind::latitude:
        case Kind::longitude: {
            const double limit = kind == Kind::latitude ? 90.0 : 180.0;
            // The conversion works on a copy, because the file and SiteValues keep the
            // degrees.minutes form. The limit applies to the converted angle: 90.30 is 90 degrees
            // 30 minutes, or 90.5, and is refused as a latitude.
            double deg = v;
            if (convert_deg_min_to_deg(deg) != 0) return "more than 60 minutes";
            if (std::fabs(deg) > limit)
                return kind == Kind::latitude ? "a latitude beyond 90 degrees"
                                              : "a longitude beyond 180 degrees";
            return {};
        }
        case Kind::sat_longitude:
            return std::fabs(v) <= 180.0 ? "" : "a longitude beyond 180 degrees";
        case Kind::count:
            if (v != std::trunc(v)) return "a count is a whole number";
            return v >= lowest_count && v <= highest_count ? "" : "a count from 40 to 65000";
        case Kind::azimuth:
            return v >= 0.0 && v <= 360.0 ? "" : "an azimuth from 0 to 360 degrees";
        case Kind::elevation:
            return v >= 0.0 && v <= 90.0 ? "" : "an elevation from 0 to 90 degrees";
        case Kind::tolerance:
            return v > 0.0 && v <= largest_tolerance ? ""
                                                     : "a tolerance above 0 and at most 10 degrees";
    }
    return {};
}

// The shortest text that reads back as the same double.
std::string number_text(double v) {
    // Counts from 40 to 65000 come out in plain digits, which plain_count demands on reading:
    // to_chars uses an exponent only where that is shorter, and 60000 is no longer than 6e+04.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string fixed2(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

// "NAME, LONGITUDE": the name printable, at most 40 characters, without the comma.
std::string parse_satellite(std::string_view value, SiteValues& values) {
    // The split is at the last comma, so what precedes it, other commas included, is the name.
    // Nothing is added to values until both parts have passed, and a repeated satellite is simply
    // added again.
    const auto comma = value.rfind(',');
    if (comma == std::string_view::npos) return "satellite: NAME, LONGITUDE (19.2E, 30W)";
    const std::string_view name = trim(value.substr(0, comma));
    if (name.empty() || name.size() > 40) return "satellite: a name of 1 to 40 characters";
    // Only ASCII from space to tilde passes, so an accented letter in UTF-8 is refused. The cast
    // makes the comparison the same whether char is signed or not.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return "satellite: the name is not printable text";
    const auto lon = parse_orbital_longitude(trim(value.substr(comma + 1)));
    if (!lon) return "satellite: the longitude is not one (19.2E, 30W or degrees east to 180)";
    values.satellites.push_back({std::string(name), *lon});
    return {};
}

}  // namespace

std::optional<double> parse_orbital_longitude(std::string_view text) {
    text = trim(text);
    double sign = 1.0;
    if (!text.empty() &&
        (text.back() == 'E' || text.back() == 'e' || text.back() == 'W' || text.back() == 'w')) {
        // The letter alone gives the sign: "30W" becomes -30. A sign before the number is then
        // refused, since "-30W" could be meant either way; without a letter, "-30" is taken as it
        // stands.
        sign = text.back() == 'W' || text.back() == 'w' ? -1.0 : 1.0;
        text = trim(text.substr(0, text.size() - 1));
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    const auto v = parse_number(text);
    // A lone "E" or "W" leaves an empty text, which parse_number refuses.
    if (!v || std::fabs(*v) > 180.0) return std::nullopt;
    return sign * *v;
}

std::optional<SiteValues> parse_site_file(std::string_view text, SiteFileError& error) {
    error = {};
    SiteValues values;
    std::array<int, 15> seen_on{};  // the line each key was given on, by its place in keys()
    int line_no = 0;
    auto fail = [&](int line, std::string reason) {
        error = {line, std::move(reason)};
        return std::nullopt;
    };
    // Left in place, the mark would become part of the first key's name and make it unknown.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte order mark
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so that the number in a message is
        // the one an editor shows.
        ++line_no;
        std::string_view line = next_line(text);
        // The comment is cut off before anything else is looked at, so neither a value nor a
        // satellite name can contain "#".
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = trim(line);
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return fail(line_no, "not a \"key = value\" line");
        const std::string_view name = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        // Handled ahead of the table because this key may be repeated, which seen_on would refuse.
        if (name == "satellite") {
            if (std::string fault = parse_satellite(value, values); !fault.empty())
                return fail(line_no, fault);
            continue;
        }
        if (name == "beam_width") {
            const auto w = parse_number(value);
            if (!w || !(*w > 0.0 && *w <= 90.0))
                return fail(line_no, "beam_width: degrees above 0 and at most 90");
            // This key has no place in seen_on; the optional itself shows whether it was given
            // before.
            if (values.beam_width) return fail(line_no, "beam_width given twice");
            values.beam_width = *w;
            continue;
        }
        const Key* key = find_key(name);
        if (!key) return fail(line_no, "unknown key " + host::quoted(name.substr(0, 40)));
        const auto index = static_cast<std::size_t>(key - keys().data());
        // Line numbers start at 1, so 0 can mean that the key has not been given.
        if (seen_on[index] != 0)
            return fail(line_no, std::string(key->name) + " given twice (first on line " +
                                     std::to_string(seen_on[index]) + ")");
        seen_on[index] = line_no;
        const auto number = parse_number(value);
        if (!number)
            return fail(line_no, value.empty() ? std::string(key->name) + " has no value"
                                               : std::string(key->name) + " is not a number");
        // parse_number alone would take "1e3" as the count 1000. This test comes after it so that
        // plain words are reported as not a number.
        if (key->kind == Kind::count && !plain_count(value))
            return fail(line_no,
                        std::string(key->name) + ": a count is a whole number in plain digits");
        if (std::string fault = check_value(key->kind, *number); !fault.empty())
            return fail(line_no, std::string(key->name) + ": " + fault);
        key->store(values, *number);
    }
    // With several keys missing, the one named is the first in table order.
    for (std::size_t i = 0; i < keys().size(); ++i) {
        if (keys()[i].required && seen_on[i] == 0)
            return fail(0, "no " + std::string(keys()[i].name) + " in the file");
    }
    // Checked here rather than only by the site model, so that the message names the line.
    for (int i = 0; i < 2; ++i) {
        const std::string key = "sat" + std::to_string(i + 1) + "_longitude";
        // Needs all the required keys, so it must follow the loop above. That loop also ensures
        // that seen_on holds a real line for the longitude named here.
        if (std::string fault = sighting_fault(values, i); !fault.empty())
            return fail(seen_on[static_cast<std::size_t>(find_key(key) - keys().data())],
                        key + ": " + fault);
    }
    // Rules that tie optional keys together, such as a park azimuth without a park elevation, are
    // not checked here; SiteModel::build refuses those.
    return values;
}

std::string format_site_file(const SiteValues& v, std::string_view heading) {
    std::string s;
    auto line = [&s](std::string_view key, double value) {
        s.append(key).append(" = ").append(number_text(value)).append("\n");
    };
    // The heading must be a single line, as only its start gets the "#".
    s.append("# ").append(heading).append("\n");
    s.append("# The site: degrees.minutes, positive north and east.\n");
    line("latitude", v.latitude);
    line("longitude", v.longitude);

    // Where each satellite stands, for the reader: the daemon works it out again.
    SiteError error;
    // The model serves the remarks only. When it cannot be built, the values are still written,
    // the directions are left out and the reason goes into a closing comment.
    const auto model = SiteModel::build(v, error);
    for (int i = 0; i < 2; ++i) {
        const Sighting& sat = v.sightings[i];
        const std::string n = std::to_string(i + 1);
        s.append("\n# Satellite ").append(n).append(": its longitude in degrees (positive east)");
        s.append(" and the counts read on it.\n");
        if (model) {
            const Direction d = model->sighting_direction(i);
            s.append("# It stands at azimuth ").append(fixed2(d.azimuth));
            s.append(", elevation ").append(fixed2(d.elevation)).append(".\n");
        }
        line("sat" + n + "_longitude", sat.longitude);
        line("sat" + n + "_azimuth_count", sat.azimuth_count);
        line("sat" + n + "_elevation_count", sat.elevation_count);
    }

    s.append(
        "\n# Optional: the park position (compass azimuth, 0 north, 90 east, and elevation),\n");
    s.append(
        "# the tolerance of a move in degrees, and limits in place of those of counts 40 to "
        "65000.\n");
    // An unset key becomes a comment with an example value, so reading the file back leaves it
    // unset.
    auto optional = [&](std::string_view key, const std::optional<double>& value,
                        std::string_view example) {
        if (value)
            line(key, *value);
        else
            s.append("# ").append(key).append(" = ").append(example).append("\n");
    };
    optional("park_azimuth", v.park_azimuth, "180");
    optional("park_elevation", v.park_elevation, "45");
    // The default is written as a comment too; on reading, the field keeps the default_tolerance
    // it starts with. The text 0.1 has to follow that constant.
    if (v.tolerance != default_tolerance)
        line("tolerance", v.tolerance);
    else
        s.append("# tolerance = 0.1\n");
    optional("azimuth_min", v.azimuth_min, "90");
    optional("azimuth_max", v.azimuth_max, "270");
    optional("elevation_min", v.elevation_min, "5");
    optional("elevation_max", v.elevation_max, "85");
    if (v.beam_width) line("beam_width", *v.beam_width);
    if (!v.satellites.empty()) s.append("\n# Satellites of the site's sky: name, longitude.\n");
    // The longitude is written as signed degrees east without a letter, a form
    // parse_orbital_longitude takes: 30W is written as -30.
    for (const NamedSatellite& sat : v.satellites)
        s.append("satellite = ")
            .append(sat.name)
            .append(", ")
            .append(number_text(sat.longitude))
            .append("\n");
    if (!model)
        s.append("\n# These values give no usable lines: ").append(error.reason).append(".\n");
    return s;
}

}  // namespace pointing
