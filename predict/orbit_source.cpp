/*
 * Recognises an orbit file by its first meaningful line, parses it with the reader for that kind
 * and afterwards answers where the satellite stands at a given Julian date. OrbitSource::read asks
 * kind_of, then stores the parsed orbit in the model_ variant with its epoch and, where the kind
 * has them, a name and the geostationary mark. A parser's complaint passes through located, so
 * that a caller can put the file name straight in front. The method at() asks the variant what it
 * holds and leaves whatever that kind cannot tell at the defaults of Sample.
 */
#include "predict/orbit_source.h"

#include "host/core/quoted.h"

namespace predict {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "line 4, column 19: reason" or "line 4: reason" as ":4:19: reason" or ":4: reason"; a reason
// for the file as a whole as ": reason".
std::string located(const std::string& reason) {
    std::string_view r = reason;
    if (!r.starts_with("line ")) return ": " + reason;
    r.remove_prefix(5);
    std::string out = ":";
    while (!r.empty() && is_digit(r.front())) out += r.front(), r.remove_prefix(1);
    if (r.starts_with(", column ")) {
        r.remove_prefix(9);
        out += ':';
        while (!r.empty() && is_digit(r.front())) out += r.front(), r.remove_prefix(1);
    }
    return out + std::string(r);
}

}  // namespace

OrbitKind kind_of(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline empties the text. Without this case npos + 1 would wrap to
        // 0, nothing would be removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // With the carriage return among the blanks, an empty line of a CRLF file is skipped too.
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string_view::npos || line[start] == '#') continue;
        line.remove_prefix(start);
        // A date: "2027-01-31" (a name line may start "1996-044A").
        bool date = line.size() >= 10;
        for (std::size_t i = 0; date && i < 10; ++i)
            date = i == 4 || i == 7 ? line[i] == '-' : is_digit(line[i]);
        if (date) return OrbitKind::pointing_table;
        // "LM0=" and "lm0 :" both give "lm0", since the word ends at a blank, an equals sign or a
        // colon.
        const std::string word = lower(line.substr(0, line.find_first_of(" \t=:\r")));
        for (const char* name : {"epoch", "satellite", "lm0", "lm1", "lm2", "lonc", "lonc1", "lons",
                                 "lons1", "latc", "latc1", "lats", "lats1"})
            if (word == name) return OrbitKind::eleven_parameters;
        return OrbitKind::elements;
    }
    return OrbitKind::elements;
}

host::Result<OrbitSource> OrbitSource::read(std::string_view text, const std::string& sat) {
    auto fault = [](std::string why) { return host::Result<OrbitSource>::failure(std::move(why)); };
    OrbitSource s;
    s.kind_ = kind_of(text);
    if (s.kind_ == OrbitKind::pointing_table) {
        auto table = pointing::PointingTable::read(text);
        if (!table) return fault(located(table.reason()));
        s.epoch_ = table->first_time();
        s.model_ = *table;
        return s;
    }
    if (s.kind_ == OrbitKind::eleven_parameters) {
        auto p = pointing::read_eleven_parameters(text);
        if (!p) return fault(located(p.reason()));
        s.name_ = p->name;
        s.epoch_ = p->epoch;
        s.geostationary_ = true;
        s.model_ = *p;
        return s;
    }
    auto sets = pointing::read_element_file(text);
    if (!sets) return fault(located(sets.reason()));
    if (sets->empty()) return fault(": no element set");
    const pointing::ElementSet* chosen = nullptr;
    if (sat.empty()) {
        if (sets->size() > 1) {
            return fault(": " + std::to_string(sets->size()) +
                         " element sets; --sat NAME picks one");
        }
        chosen = &sets->front();
    } else {
        // The search runs to the end of the list, so among sets of the same name the last one is
        // taken. The pointer refers into sets, which has to live until the name and the mean
        // motion have been copied.
        for (const pointing::ElementSet& e : *sets)
            if (lower(e.name) == lower(sat)) chosen = &e;
        if (!chosen) return fault(": no element set is called " + host::quoted(sat));
    }
    auto orbit = pointing::Orbit::from(*chosen);
    if (!orbit) return fault(": the orbit model refuses the set: " + orbit.reason());
    s.name_ =
        chosen->name.empty() ? "catalog " + std::to_string(chosen->catalog_number) : chosen->name;
    s.epoch_ = orbit->epoch_julian_date();
    const double sidereal_day_revs = 1.00273790935;  // revolutions a day of the turning earth
    // The test is on revolutions a day, from about 0.902 to 1.103: a set with 1.0027 passes, a
    // twelve-hour orbit with 2.0 does not.
    s.geostationary_ = chosen->mean_motion > 0.9 * sidereal_day_revs &&
                       chosen->mean_motion < 1.1 * sidereal_day_revs;
    s.model_ = *orbit;
    return s;
}

Sample OrbitSource::at(const pointing::GeodeticSite& site, double julian_date) const {
    Sample out;
    if (const auto* orbit = std::get_if<pointing::Orbit>(&model_)) {
        // The orbit takes minutes from its epoch: half a day after it is 0.5 * 1440 = 720, and a
        // time before it is negative.
        const pointing::OrbitState state = orbit->at((julian_date - epoch_) * 1440.0);
        out.fault = state.fault;
        if (!state) return out;
        out.known = out.has_range = true;
        out.angles = pointing::look_angles(site, state, julian_date);
    } else if (const auto* p = std::get_if<pointing::ElevenParameters>(&model_)) {
        out.known = out.has_range = true;
        out.angles = pointing::look_angles(site, *p, julian_date);
    } else if (const auto* table = std::get_if<pointing::PointingTable>(&model_)) {
        const std::optional<pointing::Direction> d = table->at(julian_date);
        // Here known stays false while fault stays none, which is how a caller tells a time
        // outside the table from a model that stopped.
        if (!d) return out;
        out.known = true;
        out.angles.azimuth = d->azimuth;
        out.angles.elevation = d->elevation;
    }
    return out;
}

}  // namespace predict
