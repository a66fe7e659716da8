#pragma once
// Which of the controller's own reports forbid the daemon to drive an axis: a drive fault of
// the axis, or a system alarm that concerns it. The daemon refuses a rotator move that needs
// such an axis, and ends a move under way on the same rule.
#include <string>

#include "host/core/result.h"
#include "protocol/replies.h"

namespace rotd {

enum class Axis { azimuth, elevation };

// The name of a drive fault code (40 to 47) in the log, as the controller's labels say it
// (protocol/status_texts.h); "fault N" for a code without one.
std::string drive_fault_name(int code);

// Whether nothing in the report forbids driving the axis; else why it must not be driven, for
// the log ("the azimuth drive reports Jammed").
host::Result<void> motion_allowed(const protocol::StatusReply& s, Axis axis);

inline bool forbids_motion(const protocol::StatusReply& s, Axis axis) {
    return !motion_allowed(s, axis);
}

}  // namespace rotd
