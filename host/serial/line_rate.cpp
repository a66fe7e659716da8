/*
 * Maps bit/s to termios speed codes and back. The forward switch is the one table of pairs; the
 * reverse searches it by trying each listed rate.
 */
#include "host/serial/line_rate.h"

namespace host {

std::optional<speed_t> speed_for(int baud) {
    switch (baud) {
        case 50:
            return B50;
        case 75:
            return B75;
        case 110:
            return B110;
        case 134:
            return B134;
        case 150:
            return B150;
        case 200:
            return B200;
        case 300:
            return B300;
        case 600:
            return B600;
        case 1200:
            return B1200;
        case 1800:
            return B1800;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        default:
            return std::nullopt;
    }
}

std::optional<int> baud_of(speed_t speed) {
    // This list must hold the same rates as the switch above: one missing here could be set on a
    // port but not read back. A code that matches none, such as B0, gives nothing.
    for (int baud : {50, 75, 110, 134, 150, 200, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200,
                     38400, 57600, 115200})
        if (speed_for(baud) == speed) return baud;
    return std::nullopt;
}

}  // namespace host
