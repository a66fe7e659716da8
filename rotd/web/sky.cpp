/*
 * Keeps what is known of the satellites' places and turns it, with the site's limits, into the
 * JSON of the sky. Three sources meet by name: the controller's stored names, the directions
 * remembered from status replies, and the site file's longitudes; entries() merges them anew on
 * each call, so no merged list can go stale. observe() and set_stored() bring in changes and
 * return whether there was one, and observe() also rewrites the file that load() reads at
 * construction. A file fault is only noted in file_fault_, and the sky goes on from memory.
 */
#include "rotd/web/sky.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "pointing/angles.h"

namespace rotd::web {
namespace {

using nlohmann::json;

// Strips spaces only. Names are the key that joins the three sources, so both status names and
// stored names go through here before they are compared.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
}

double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}

// The longitude difference of the site to a satellite: a spherical Earth sees the arc to
// about 81 degrees either side.
constexpr double arc_half_width = 81.5;
// Half a degree is exact in binary, so the running sum in json() meets both ends without drift:
// 163 degrees in half steps is 327 longitudes.
constexpr double arc_step = 0.5;

}  // namespace

// Keeps a reference to `site`, which therefore has to outlive the Sky. The remembered places are
// loaded here, before the first observe() can rewrite the file.
Sky::Sky(const pointing::SiteModel& site, std::string site_name,
         std::vector<pointing::NamedSatellite> named, std::optional<double> beam_width,
         std::string seen_file)
    : site_(site),
      site_name_(std::move(site_name)),
      named_(std::move(named)),
      beam_(beam_width),
      seen_file_(std::move(seen_file)) {
    load();
}

std::optional<pointing::Direction> Sky::geostationary(double longitude) const {
    const pointing::SkyAngles a =
        pointing::sky_angles(site_.latitude_deg(), site_.longitude_deg(), longitude);
    // Written as a negated >= so that a NaN elevation also gives no direction.
    if (!(a.elevation >= 0.0)) return std::nullopt;
    return pointing::Direction{
        pointing::compass_from_sky(a.azimuth, pointing::southern_site(site_.latitude_deg())),
        a.elevation};
}

bool Sky::observe(const protocol::StatusReply& s, pointing::Direction at) {
    if (s.near_satellite() || s.no_satellite()) return false;
    const std::string name = trimmed(s.name);
    if (name.empty()) return false;
    for (const char c : name)
        if (c < 0x20 || c >= 0x7F) return false;  // not a name the page or the file shows
    // Stays 0 when the number field does not start with a number, since sscanf then stores
    // nothing.
    int number = 0;
    std::sscanf(s.satellite_number.c_str(), "%d", &number);
    const auto it = seen_.find(name);
    // Small changes are ignored so that the file is not rewritten at each status. With 181.20
    // remembered, 181.23 is dropped and 181.27 is saved. The comparison is with the remembered
    // place and not the previous status, so a slow drift still gets through once it adds up. A new
    // number for the same name is saved even if the dish has not moved.
    if (it != seen_.end() && std::fabs(it->second.azimuth - at.azimuth) < 0.05 &&
        std::fabs(it->second.elevation - at.elevation) < 0.05 && seen_number_[name] == number)
        return false;
    seen_[name] = at;
    seen_number_[name] = number;
    save();
    return true;
}

bool Sky::set_stored(std::vector<std::string> names) {
    // Trimming comes before the comparison, so a difference in padding alone is not a change.
    for (std::string& n : names) n = trimmed(n);
    if (names == stored_) return false;
    stored_ = std::move(names);
    return true;
}

// The order sets the precedence: stored names first, then remembered ones the controller does not
// list, then those only in the site file. A name in several sources gives one entry that carries
// both its remembered direction and its longitude.
std::vector<Sky::Entry> Sky::entries() const {
    std::vector<Entry> out;
    auto site_longitude = [this](const std::string& name) -> std::optional<double> {
        for (const auto& n : named_)
            if (n.name == name) return n.longitude;
        return std::nullopt;
    };
    auto seen_at = [this](const std::string& name) -> std::optional<pointing::Direction> {
        const auto it = seen_.find(name);
        return it == seen_.end() ? std::nullopt : std::optional(it->second);
    };
    for (std::size_t i = 0; i < stored_.size(); ++i)
        out.push_back(
            {static_cast<int>(i + 1), stored_[i], seen_at(stored_[i]), site_longitude(stored_[i])});
    // Holds `out` by reference, so it also sees the entries that the loops below have just added.
    auto listed = [&out](const std::string& name) {
        for (const Entry& e : out)
            if (e.name == name) return true;
        return false;
    };
    for (const auto& [name, at] : seen_)
        if (!listed(name)) out.push_back({seen_number_.at(name), name, at, site_longitude(name)});
    for (const auto& n : named_)
        if (!listed(n.name)) out.push_back({0, n.name, std::nullopt, n.longitude});
    return out;
}

std::optional<pointing::Direction> Sky::satellite(int number) const {
    for (const Entry& e : entries()) {
        if (e.number != number) continue;
        // A remembered direction wins over one computed from the longitude, because it is where
        // the dish really found the satellite.
        if (e.seen) return e.seen;
        if (e.longitude) return geostationary(*e.longitude);
    }
    return std::nullopt;
}

json Sky::json() const {
    // Inside this member the plain name `json` means the function itself, so the type is written
    // in full.
    nlohmann::json j;
    j["site"] = {{"name", site_name_},
                 {"latitude", site_.latitude_deg()},
                 {"longitude", site_.longitude_deg()}};
    // The reach: along the lowest elevation from the first azimuth to the last (through
    // north when the range goes so), back along the highest.
    const auto& az = site_.azimuth_range();
    const auto& el = site_.elevation_range();
    // A range through north has its max below its min: 300 to 60 gives 60 + 360 - 300 = 120
    // degrees, drawn in 60 steps of 2 degrees.
    const double span = az.through_north() ? az.max + 360.0 - az.min : az.max - az.min;
    // At least one step, since the loops divide by it and a range of zero width would give 0.
    const int steps = std::max(1, static_cast<int>(std::ceil(span / 2.0)));
    nlohmann::json reach = nlohmann::json::array();
    for (int i = 0; i <= steps; ++i)
        reach.push_back({round2(pointing::wrap_360(az.min + span * i / steps)), el.min});
    for (int i = steps; i >= 0; --i)
        reach.push_back({round2(pointing::wrap_360(az.min + span * i / steps)), el.max});
    if (span >= 360.0) reach.back() = reach.front();  // a full circle: the ring closes anyway
    reach.push_back(reach.front());
    j["reach"] = reach;
    nlohmann::json arc = nlohmann::json::array();
    for (double d = -arc_half_width; d <= arc_half_width; d += arc_step) {
        // Snaps to whole half degrees, so the arc's points have round longitudes at any site: at
        // 7.3 east the first is -74.2, which becomes -74.0.
        const double lon = std::round((site_.longitude_deg() + d) / arc_step) * arc_step;
        const double folded = pointing::fold_180(lon);
        if (const auto at = geostationary(folded))
            arc.push_back({{"longitude", folded},
                           {"azimuth", round2(at->azimuth)},
                           {"elevation", round2(at->elevation)}});
    }
    j["arc"] = arc;
    nlohmann::json sats = nlohmann::json::array();
    for (const Entry& e : entries()) {
        // The same precedence as in satellite(). A satellite with neither source, or whose
        // longitude is below the horizon, stays in the list with null angles and a null source.
        std::optional<pointing::Direction> at = e.seen;
        if (!at && e.longitude) at = geostationary(*e.longitude);
        sats.push_back(
            {{"number", e.number},
             {"name", e.name},
             {"azimuth", at ? nlohmann::json(round2(at->azimuth)) : nlohmann::json()},
             {"elevation", at ? nlohmann::json(round2(at->elevation)) : nlohmann::json()},
             {"longitude", e.longitude ? nlohmann::json(*e.longitude) : nlohmann::json()},
             {"source", e.seen ? nlohmann::json("seen")
                        : at   ? nlohmann::json("site")
                               : nlohmann::json()}});
    }
    j["satellites"] = sats;
    j["beam_width_degrees"] = beam_ ? nlohmann::json(*beam_) : nlohmann::json();
    return j;
}

// The file: one "NUMBER NAME = AZIMUTH ELEVATION" line a satellite, written anew each time.
void Sky::load() {
    if (seen_file_.empty()) return;
    std::ifstream in(seen_file_);
    std::string line;
    int lines = 0;
    // Reads at most 999 lines, so a wrong file cannot hold up the start. A file that does not open
    // gives no lines and leaves the maps empty.
    while (std::getline(in, line) && ++lines < 1000) {
        // Splits at the last equals sign, so a name may contain one. "3 SAT A = 181.20 32.50"
        // gives number 3, name "SAT A" and the two angles.
        const auto eq = line.rfind('=');
        if (eq == std::string::npos || line.empty() || line[0] == '#') continue;
        std::istringstream head(line.substr(0, eq)), tail(line.substr(eq + 1));
        int number = 0;
        double a = 0, e = 0;
        if (!(head >> number) || !(tail >> a >> e)) continue;
        std::string name;
        std::getline(head, name);
        name = trimmed(name);
        bool printable = !name.empty() && name.size() <= 40;
        for (const char c : name) printable = printable && c >= 0x20 && c < 0x7F;
        // The file can be edited by hand, so a line must pass the checks before it enters the
        // maps; the negated range test also drops NaN.
        if (!printable || !(a >= 0 && a < 360 && e >= -90 && e <= 90)) continue;
        seen_[name] = {a, e};
        seen_number_[name] = number;
    }
}

void Sky::save() {
    if (seen_file_.empty()) return;
    const std::string tmp = seen_file_ + ".new";
    {
        // The block closes the stream, and so flushes it, before the rename below; otherwise the
        // file could be put in place without its last lines.
        std::ofstream out(tmp, std::ios::trunc);
        out << "# mx8krotd: where the dish was last seen ON SATELLITE on each stored satellite\n";
        char buf[64];
        for (const auto& [name, at] : seen_) {
            std::snprintf(buf, sizeof buf, "%.2f %.2f", at.azimuth, at.elevation);
            out << seen_number_[name] << ' ' << name << " = " << buf << '\n';
        }
        // Returns before the rename, so the previous file stays in place.
        if (!out) {
            file_fault_ = "cannot write " + tmp;
            return;
        }
    }
    // On POSIX systems rename replaces the old file in one step, so a reader finds either the old
    // list or the new one, not a half of each.
    if (std::rename(tmp.c_str(), seen_file_.c_str()) != 0)
        file_fault_ = "cannot replace " + seen_file_;
}

}  // namespace rotd::web
