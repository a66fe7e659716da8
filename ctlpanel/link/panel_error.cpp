/*
 * Turns error numbers into text: one form for the exception's what(), another for the operator's
 * pop-up.
 */
#include "ctlpanel/link/panel_error.h"

namespace panel {
namespace {

std::string describe(int number, const std::string& reason) {
    std::string s = "error " + std::to_string(number);
    if (!reason.empty()) s += ": " + reason;
    return s;
}

}  // namespace

// The base is built before the members, so describe() reads the reason before it is moved away.
PanelError::PanelError(int number, std::string reason)
    : std::runtime_error(describe(number, reason)), number_(number), reason_(std::move(reason)) {}

std::string comm_error_text(int number) {
    switch (number) {
        case error_number::device_timeout:
            return "Modem Not Responding";
        case error_number::device_io:
            return "Serial I/O Error";
        case error_number::device_unavailable:
            return "Invalid Comm Port";
        case error_number::permission_denied:
            return "Permission Denied";
        default:
            // With the pop-up's prefix, 9 shows as "ERROR: 9".
            return " " + std::to_string(number);
    }
}

}  // namespace panel
