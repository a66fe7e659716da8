#pragma once
// The control panel's device link: the serial port to the controller, the one exchange by
// which the panel talks to it, and the operations built on that exchange (status poll and
// display, jog panel, satellite names, move watch), with the pop-ups that report failures.
//
// The link prints into the top window of the screen, which is the main window while the panel
// runs (opened at row 1, column 1, so window row r, column c is screen row r + 1, column
// c + 1). Numbered errors (serial faults, replies the panel cannot read) are thrown as
// PanelError; controller failures (silence, NAK, off line) are not errors: the exchange shows
// them itself and reports them in controller_online.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ctlpanel/link/panel_error.h"
#include "ctlpanel/link/panel_state.h"
#include "ctlpanel/screen/screen.h"
#include "host/platform.h"
#include "session/session.h"

namespace panel {

// Command codes.
namespace command {
inline constexpr std::string_view query_id = "0", query = "1", auto_move = "2", jog = "3",
                                  polarization = "4", query_name = "5", misc = "6";
}

inline constexpr int exchange_pause_ticks = 4;  // 0.2 s after a frame or an opening
inline constexpr int beep_ticks = 8;

// Attributes.
inline constexpr int popup_attr = 0xF4;       // blinking red on light grey
inline constexpr int warning_attr = 0x74;     // red on light grey
inline constexpr int jog_normal_attr = 0x71;  // blue on light grey
inline constexpr int jog_highlight_attr = 0x7E;
inline constexpr int jog_grey_attr = 0x78;
inline constexpr int jog_blank_attr = 0x77;

class Link {
  public:
    Link(host::Platform& platform, Screen& screen, PanelState& state);
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // --- Port ---
    // Opens port "1" or "2" at the data rate (7 data bits, even parity, 1 stop bit, DTR and
    // RTS up, modem lines not waited for), throws away what is waiting and pauses 0.2 s. A
    // port already open is closed first. Throws PanelError 64, 68, 55, 70 or 57. After a
    // failure, the next exchange tries the same port again.
    void open_port(std::string_view port, std::string_view data_rate);
    // Harmless when no port is open.
    void close_port();
    bool port_open() const { return session_.is_open(); }
    // Why the port could not be opened the last time it was tried, if it could not.
    const std::optional<session::SerialFailure>& open_failure() const {
        return session_.open_failure();
    }

    // --- Exchange ---
    // Writes one frame, pauses 0.2 s, waits up to 3 s for the reply's length, leaves the
    // reply in reply and the outcome in controller_online, shows a controller failure, and
    // empties the keyboard.
    void send_command(std::string_view address, std::string_view code, std::string_view data);
    // Discards every key waiting in the type-ahead queue.
    void flush_keyboard();

    // --- Status ---
    // Query, then the main screen's position and status fields; the alarm pop-up when an
    // axis or the controller reports a fault. Throws PanelError 9 for a status character
    // outside its table (then no field is printed).
    void poll_status();
    void show_alarm();

    // --- Jog panel ---
    // Arrow keys jog the axes, "," and "." skew the polarizer; returns on Esc.
    void jog_panel();

    // --- Satellites and moves ---
    void read_sat_names(std::string_view address, int controller);
    // Follows a move with status polls until the dish stops, an alarm is shown, the operator
    // aborts with the space bar (the stop command is sent) or a poll fails (the exchange has
    // reported it; the watch just ends).
    void watch_auto_move();

    // --- Pop-ups ---
    void show_error(std::string_view message);
    // The pop-up for a numbered error (comm_error_text). Does not empty the keyboard first.
    void show_comm_error(int number);

    // --- Shared pieces ---
    // The beep: the bell, and 8 clock ticks before the program goes on.
    void beep();
    // Waits until the clock's tick count has changed n times (the first change may come at
    // once, as the tick under way ends).
    void pause_ticks(int n);
    // Records an error the link did not raise itself (the main program's file errors).
    void trace_error(const PanelError& e) { session_.trace().error(e.number(), e.reason()); }

    session::Trace& trace() { return session_.trace(); }
    session::Session& session() { return session_; }

  private:
    [[noreturn]] void fail(int number, std::string reason);
    [[noreturn]] void raise(const session::SerialFailure& f);
    void popup(std::string_view line, bool flush_first);
    void wait_for_enter(std::optional<host::Key> last);

    host::Platform& platform_;
    Screen& screen_;
    PanelState& state_;
    session::Session session_;
};

}  // namespace panel
