#pragma once
// The user's terminal, through ncursesw: presents the cell screen (code page 437 glyphs, PC
// colours, blink, the cursor), decodes key presses into the keyboard's queue, sounds the bell.
// It runs in the alternate screen and gives the terminal back as it was on every way out:
// normal end, error, an exception, Ctrl-C, SIGTERM, SIGHUP, a crash.
#include <memory>
#include <string>

#include "host/cell_screen.h"
#include "host/event_pump.h"
#include "host/keyboard.h"
#include "host/speaker.h"

namespace host {

class Terminal : public Speaker {
  public:
    struct Options {
        // After the terminal is given back, print the text of the last screen presented (its
        // rows down to the last one that is not blank) on the normal screen, so that what the
        // program showed last stays readable: results, a closing message.
        bool print_final_screen = false;
    };

    // Opens the controlling terminal (standard input and output must be a terminal). On
    // failure returns null and sets error to a message for the user.
    static std::unique_ptr<Terminal> open(EventPump& pump, Keyboard& keyboard,
                                          const Options& options, std::string& error);
    ~Terminal() override = default;

    // Draws the cells that changed since the last call. Called by the pump before it waits.
    virtual void present(const CellScreen& screen) = 0;
    void beep() override = 0;
};

}  // namespace host
