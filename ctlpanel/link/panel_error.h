#pragma once
// The one exception of the control panel: a numbered error that abandons the step under way
// and is reported by the main loop's recovery. The number is what the operator sees; the
// operating system's reason, when there is one, goes to the trace only.
#include <stdexcept>
#include <string>

#include "session/errors.h"

namespace panel {

namespace error_number {
inline constexpr int unreadable_reply = 5;  // a reply field the panel cannot read
inline constexpr int bad_status_code = 9;   // a status character outside its table
inline constexpr int file_not_found = 53;
inline constexpr int past_end_of_file = 62;
// The serial layer's, as the controller session reports them.
inline constexpr int device_timeout = session::error_number::device_timeout;
inline constexpr int port_in_use = session::error_number::port_in_use;
inline constexpr int device_io = session::error_number::device_io;
inline constexpr int bad_device = session::error_number::bad_device;
inline constexpr int device_unavailable = session::error_number::device_unavailable;
inline constexpr int buffer_overflow = session::error_number::buffer_overflow;
inline constexpr int permission_denied = session::error_number::permission_denied;
}  // namespace error_number

class PanelError : public std::runtime_error {
  public:
    explicit PanelError(int number, std::string reason = {});

    int number() const { return number_; }
    // The operating system's reason, for the trace; may be empty.
    const std::string& reason() const { return reason_; }

  private:
    int number_;
    std::string reason_;
};

// What the error pop-up shows after "ERROR:": a few numbers have words, every other number is
// shown as a space and its digits.
std::string comm_error_text(int number);

}  // namespace panel
