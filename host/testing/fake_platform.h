#pragma once
// Everything a program runs on, faked for a test: time jumps, keys come from a script, beeps
// are counted, serial ports are in memory.
#include "host/term/platform.h"
#include "host/testing/memory_serial_port.h"
#include "host/testing/scripted_keys.h"

namespace host::testing {

struct FakePlatform {
    FakeClock clock;
    FakePump pump{clock};
    CellScreen screen;
    Keyboard keyboard{pump};
    CountingSpeaker speaker;
    Console console{screen, keyboard, speaker};
    ScriptedKeys keys{keyboard};
    SourceRegistration keys_registration{pump, keys};
    FakeSerialOpener serial{clock};
    Platform platform{clock, pump, screen, keyboard, console, speaker, serial};

    std::int64_t now_ms() const { return clock.now_ms(); }
};

}  // namespace host::testing
