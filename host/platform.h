#pragma once
// What a program is given to run on: the clock, the pump it waits in, the cell screen, the
// keyboard, the console text services, the speaker and the way serial ports are opened. The
// real programs get the terminal and termios; the tests get fakes through the same types.
#include "host/cell_screen.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/event_pump.h"
#include "host/keyboard.h"
#include "host/serial_opener.h"
#include "host/serial_port.h"
#include "host/speaker.h"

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
