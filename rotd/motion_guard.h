#pragma once
// Which of the controller's own reports forbid the daemon to drive an axis: a drive fault of
// the axis, or a system alarm that concerns it. The daemon refuses a rotator move that needs
// such an axis, and ends a move under way on the same rule.
#include <string>

#include "protocol/replies.h"

namespace rotd {

enum class Axis { azimuth, elevation };

// The name of a drive fault code (40 to 47) in the log, as the controller's labels say it
// (protocol/status_texts.h); "fault N" for a code without one.
std::string drive_fault_name(int code);

// Why the axis must not be driven, for the log ("the azimuth drive reports Jammed"); empty
// when nothing in the report forbids it.
std::string motion_forbidden(const protocol::StatusReply& s, Axis axis);

inline bool forbids_motion(const protocol::StatusReply& s, Axis axis) {
    return !motion_forbidden(s, axis).empty();
}

}  // namespace rotd
