/*
 * Builds the state object the page polls and keeps the short trail of positions. state_json is a
 * pure reading of the dish: it starts the fields that depend on a status or a move as null or
 * empty and fills them when there is something to say, so a client finds the same keys every time.
 * Trail is separate and holds its own points, added and read with the wall clock.
 */
#include "rotd/web/state_json.h"

#include <cmath>
#include <string>

#include "protocol/status_codes.h"
#include "protocol/status_texts.h"

namespace rotd::web {
namespace {

using nlohmann::json;

// The order is the precedence: a status that counts as both a fault and a limit is shown as the
// fault.
const char* axis_state(int code) {
    const AxisReport r{0, static_cast<std::uint8_t>(code)};
    if (r.fault()) return "fault";
    if (r.at_limit()) return "at_limit";
    if (r.moving()) return "moving";
    return "stopped";
}

json axis_json(double degrees, unsigned counts, std::uint8_t status,
               const protocol::StatusTable& table) {
    return {{"degrees", degrees},
            {"counts", counts},
            {"state", axis_state(status)},
            {"status", static_cast<int>(status)},
            {"text", std::string(protocol::status_word(table, status))}};
}

// Empty text becomes null, so a client tests for one thing only.
json or_null(const std::string& s) {
    return s.empty() ? json(nullptr) : json(s);
}

}  // namespace

json state_json(const StateInputs& in) {
    const Dish& d = in.dish;
    const auto& s = d.last_status();
    const double age_s =
        static_cast<double>(in.now_us - d.last_good_us()) / static_cast<double>(host::us_per_s);
    // A stale status still fills the position fields below; "online" and the age tell the client
    // that it is old.
    const bool fresh = s && in.now_us - d.last_good_us() <= position_fresh_us;
    json j;
    j["time"] = std::floor(in.unix_s);
    j["online"] = fresh && d.answering();
    // The fault the dish recorded comes first, as the most exact; the general texts fill in only
    // when it has none.
    std::string error = d.last_fault();
    if (error.empty() && !s) error = "no reply from the controller yet";
    if (error.empty() && !fresh) error = "the controller does not answer";
    j["error"] = or_null(error);
    j["azimuth"] = nullptr;
    j["elevation"] = nullptr;
    j["polarization"] = nullptr;
    j["alarms"] = json::array();
    if (s) {
        const unsigned az = s->azimuth_count().value_or(0), el = s->elevation_count().value_or(0);
        j["azimuth"] =
            axis_json(in.site.azimuth_at(az), az, s->az_status, protocol::az_status_text);
        j["elevation"] =
            axis_json(in.site.elevation_at(el), el, s->el_status, protocol::el_status_text);
        const int p = s->polarization_index();
        // Other index values leave the null set above.
        if (p == 0 || p == 1) j["polarization"] = "H";
        if (p == 2 || p == 3) j["polarization"] = "V";
        for (const std::uint8_t code : {s->az_status, s->el_status})
            if (AxisReport{0, code}.fault())
                if (const auto name = protocol::drive_fault_name(code))
                    j["alarms"].push_back(
                        std::string(code == s->az_status ? "azimuth: " : "elevation: ") +
                        std::string(*name));
        if (protocol::system_alarm(s->system_status))
            j["alarms"].push_back(
                std::string(protocol::status_word(protocol::system_status_text, s->system_status)));
    }
    j["moved_by"] = or_null(d.moved_by());
    j["move"] = nullptr;
    if (const auto t = d.move_target())
        j["move"] = {{"azimuth", t->azimuth}, {"elevation", t->elevation}, {"by", d.moved_by()}};
    j["tracker_target"] = nullptr;
    // The same target as "move", given only when a tracking source set it; for a move from
    // elsewhere this stays null.
    if (const auto t = d.move_target();
        t && (d.moved_by() == "rotator" || d.moved_by() == "program"))
        j["tracker_target"] = {{"azimuth", t->azimuth}, {"elevation", t->elevation}};
    // Rounded to a tenth: 1.26 s is sent as 1.3. Without a status the age has no meaning, so it is
    // null.
    j["position_age_seconds"] = s ? json(std::round(age_s * 10.0) / 10.0) : json(nullptr);
    j["control"] = in.control;
    return j;
}

void Trail::add(double unix_s, double azimuth, double elevation) {
    // A dish at rest adds nothing, so its last point ages out after keep_s and the trail empties;
    // the next call then finds it empty and records the position again with a new time.
    if (points_.empty() || points_.back().az != azimuth || points_.back().el != elevation)
        points_.push_back({unix_s, azimuth, elevation});
    while (!points_.empty() && points_.front().t < unix_s - keep_s) points_.pop_front();
}

json Trail::points(double unix_s) const {
    nlohmann::json out = nlohmann::json::array();
    for (const Point& p : points_)
        if (p.t >= unix_s - keep_s) out.push_back({std::floor(p.t), p.az, p.el});
    return out;
}

}  // namespace rotd::web
