#pragma once
// What a program is given to run on: the clock, the pump it waits in, the cell screen, the
// keyboard, the console text services, the speaker and the way serial ports are opened. The
// real programs get the terminal and termios; the tests get fakes through the same types.
#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/serial/port_opener.h"
#include "host/serial/serial_port.h"
#include "host/term/cell_screen.h"
#include "host/term/console.h"
#include "host/term/keyboard.h"
#include "host/term/speaker.h"

namespace host {

struct Platform {
    Clock& clock;
    EventPump& pump;
    CellScreen& screen;
    Keyboard& keyboard;
    Console& console;
    Speaker& speaker;
    SerialOpener& serial;
};

}  // namespace host
