#include "rotd/motion_guard.h"

namespace rotd {
namespace {

// The system alarms and the axes they stop. Low Battery (33) is the controller's memory
// back-up and Comm Port (43) its other serial port: neither concerns the drives, and a
// controller that answers us is reachable. Every other alarm is taken to forbid motion: a
// drive alarm, a count that cannot be trusted (the closed loop would drive blind), a limit
// switch that cannot be trusted (nothing would stop the dish at its end stop), an axis that
// runs slow (binding or iced: driving it harder is what a jam looks like), and a code this
// daemon does not know, on both axes.
struct Alarm {
    int code;
    const char* name;
    bool azimuth, elevation;
};
constexpr Alarm alarms[] = {
    {33, "Low Battery", false, false},    {34, "Azimuth Drive", true, false},
    {35, "Elevation Drive", false, true}, {36, "Azim Count", true, false},
    {37, "Elev Count", false, true},      {38, "Azim Limit", true, false},
    {39, "Elev Limit", false, true},      {40, "Az/El Flag", true, true},
    {41, "Azim Slow", true, false},       {42, "Elev Slow", false, true},
    {43, "Comm Port", false, false},
};

}  // namespace

std::string drive_fault_name(int code) {
    switch (code) {
        case 40:
            return "RunAway";
        case 41:
            return "Jammed";
        case 42:
            return "Limit";
        case 45:
        case 46:
        case 47:
            return "Overcurrent";
        default:
            return "fault " + std::to_string(code);
    }
}

std::string motion_forbidden(const protocol::StatusReply& s, Axis axis) {
    const bool az = axis == Axis::azimuth;
    const int drive = az ? s.az_status : s.el_status;
    const std::string name = az ? "azimuth" : "elevation";
    if (drive >= 40) return "the " + name + " drive reports " + drive_fault_name(drive);
    if (s.system_status == ' ') return {};
    for (const Alarm& a : alarms) {
        if (a.code != s.system_status) continue;
        if (!(az ? a.azimuth : a.elevation)) return {};
        return "the controller's system alarm " + std::to_string(a.code) + " (" + a.name + ")";
    }
    return "the controller's system alarm " + std::to_string(s.system_status) +
           " (unknown to this daemon)";
}

}  // namespace rotd
