#pragma once
// The session's result code: a numbered error of the serial layer, with the system's reason.
#include <string>

namespace session {

// The numbers of the serial layer's errors, as the programs report them.
namespace error_number {
inline constexpr int device_timeout = 24;      // modem-control lines not ready in time
inline constexpr int port_in_use = 55;         // another program holds the port
inline constexpr int device_io = 57;           // a failed read or write, overrun, framing, break
inline constexpr int bad_device = 64;          // a port name or rate the serial layer refuses
inline constexpr int device_unavailable = 68;  // no device there, not a serial one, no answer
inline constexpr int buffer_overflow = 69;     // more bytes came than the receive buffer holds
inline constexpr int permission_denied = 70;   // the user may not open the port
// Not the serial layer's: begin() while an exchange is under way, finish() without one.
inline constexpr int exchange_under_way = -1;
inline constexpr int no_exchange = -2;
}  // namespace error_number

// A numbered error and the system's reason for it, or none (number 0).
struct SerialFailure {
    int number = 0;
    std::string reason;
    explicit operator bool() const { return number != 0; }
};

}  // namespace session
