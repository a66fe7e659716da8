#pragma once
// The user's terminal, as its terminfo entry describes it: presents the cell screen (code page
// 437 glyphs, PC colours or what the terminal has in their place, blink, the cursor), decodes
// key presses into the keyboard's queue, sounds the bell. It runs in the alternate screen
// where the terminal has one, and gives the terminal back on every way out (normal end,
// error, an exception, Ctrl-C, SIGTERM, SIGHUP, a crash): as it was, or, where there is no
// screen to go back to, cleared with the cursor at the top left. Ctrl-Z gives it back in the
// same way and stops the program as a shell job; at `fg` it is taken again and the whole
// screen drawn anew.
#include <memory>
#include <string>

#include "host/core/event_pump.h"
#include "host/core/result.h"
#include "host/core/signals.h"
#include "host/term/cell_screen.h"
#include "host/term/keyboard.h"
#include "host/term/speaker.h"

namespace host {

class Terminal : public Speaker {
  public:
    struct Options {
        // After the terminal is given back, print the text of the last screen (its rows down
        // to the last one that is not blank) on the normal screen, so that what the program
        // showed last stays readable: results, a closing message.
        bool print_final_screen = false;
        // How long the program has to get out once a signal has asked it to end, before it is
        // ended at once (signals.h); run_on_terminal's signal watch takes it.
        int stop_grace_ms = default_stop_grace_ms;
    };

    // Where the terminal is: the descriptors keys are read from and output goes to, and the
    // terminal type (empty: $TERM). The programs use standard input and output; the tests a
    // pseudo-terminal.
    struct Device {
        int in_fd = 0;
        int out_fd = 1;
        std::string term_type;
    };

    // Takes over the terminal: alternate screen, keys without echo, the key source registered
    // with the pump, resizes and job control through the signal watch. On failure a message
    // for the user; the terminal is then unchanged.
    static Result<std::unique_ptr<Terminal>> open(const Device& device, EventPump& pump,
                                                  Keyboard& keyboard, SignalWatch& signals,
                                                  const Options& options);
    // Gives the terminal back as it was (and prints the final screen when asked to), unless
    // finish() has done it already.
    ~Terminal() override = default;
    // Gives the terminal back for good now and prints the final screen when asked to. Fails,
    // with the system's reason, when that text could not be written whole.
    virtual Result<void> finish() = 0;

    // Draws the cells that changed since the last call; writes nothing when nothing did. Called
    // by the pump before it waits. While the terminal is smaller than the screen it shows what
    // size is needed and waits here for a resize (a signal still ends the wait).
    virtual void present(const CellScreen& screen) = 0;
    // The screen the program ended with, printed after the terminal is given back when
    // Options::print_final_screen asks for it.
    virtual void set_final_screen(const CellScreen& screen) = 0;
    void beep() override = 0;
};

}  // namespace host
