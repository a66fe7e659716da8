#include "rotd/motion_guard.h"

#include "protocol/status_codes.h"
#include "protocol/status_texts.h"

namespace rotd {

std::string drive_fault_name(int code) {
    if (const auto name = protocol::drive_fault_name(code)) return std::string(*name);
    return "fault " + std::to_string(code);
}

// A system alarm forbids the axes it concerns: a drive alarm, a count that cannot be trusted
// (the closed loop would drive blind), a limit switch that cannot be trusted (nothing would
// stop the dish at its end stop), an axis that runs slow (binding or iced: driving it harder
// is what a jam looks like). Low Battery and Comm Port concern neither axis, and a controller
// that answers us is reachable. A code this daemon does not know forbids both.
host::Result<void> motion_allowed(const protocol::StatusReply& s, Axis axis) {
    using Forbidden = host::Result<void>;
    const bool az = axis == Axis::azimuth;
    const int drive = az ? s.az_status : s.el_status;
    const std::string name = az ? "azimuth" : "elevation";
    if (protocol::axis_fault(drive))
        return Forbidden::failure("the " + name + " drive reports " + drive_fault_name(drive));
    if (!protocol::system_alarm(s.system_status)) return {};
    const int code = s.system_status;
    const auto axes = protocol::alarm_axes(code);
    if (!axes)
        return Forbidden::failure("the controller's system alarm " + std::to_string(code) +
                                  " (unknown to this daemon)");
    if (!(az ? axes->azimuth : axes->elevation)) return {};
    return Forbidden::failure(
        "the controller's system alarm " + std::to_string(code) + " (" +
        std::string(protocol::status_word(protocol::system_status_text, code)) + ")");
}

}  // namespace rotd
