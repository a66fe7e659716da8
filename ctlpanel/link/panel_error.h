#pragma once
// The one exception of the control panel: a numbered error that abandons the step under way
// and is reported by the main loop's recovery. The number is what the operator sees; the
// operating system's reason, when there is one, goes to the trace only.
#include <stdexcept>
#include <string>

namespace panel {

namespace error_number {
inline constexpr int unreadable_reply = 5;  // a reply field the panel cannot read
inline constexpr int bad_status_code = 9;   // a status character outside its table
inline constexpr int device_timeout = 24;   // modem-control lines not ready in time
inline constexpr int file_not_found = 53;
inline constexpr int port_in_use = 55;  // another program holds the port
inline constexpr int device_io = 57;    // a failed read or write, overrun, framing, break
inline constexpr int past_end_of_file = 62;
inline constexpr int bad_device = 64;          // a port name or rate the serial layer refuses
inline constexpr int device_unavailable = 68;  // no device there, not a serial one, no answer
inline constexpr int buffer_overflow = 69;     // more bytes came than the receive buffer holds
inline constexpr int permission_denied = 70;   // the user may not open the port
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
