#pragma once
// The control panel's device link: the panel's operations on the controller session (the
// exchange as the panel makes it, the status poll, the jog panel, the satellite names, the
// move watch) and the pop-ups that report failures.
//
//   session/          the port, one exchange, its outcome, the trace (no screen, no keys)
//   status_view.h     the status fields, drawn from a decoded status reply
//   jog_box.h         the "Antenna Jog" box
//   report_box.h      the pop-ups' lines in the report box
//   link.h (here)     what happens around an exchange: the 0.2 s pause, the keyboard, the
//                     pop-ups, the space bar of a move watch, the numbered errors
//
// The link reads the link settings and writes the controller's status as last read; both
// belong to the main program. It prints into the top window of the screen, which is the main
// window while the panel runs (opened at row 1, column 1, so window row r, column c is screen
// row r + 1, column c + 1). Numbered errors (serial faults, replies the panel cannot read)
// are thrown as PanelError; controller failures (silence, NAK, off line) are not errors: the
// exchange shows them itself and reports them in controller_online.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ctlpanel/link/controller_status.h"
#include "ctlpanel/link/jog_box.h"
#include "ctlpanel/link/panel_error.h"
#include "ctlpanel/link/panel_settings.h"
#include "ctlpanel/link/report_box.h"
#include "ctlpanel/link/status_view.h"
#include "ctlpanel/screen/screen.h"
#include "host/term/platform.h"
#include "protocol/commands.h"
#include "session/session.h"

namespace panel {

inline constexpr int exchange_pause_ticks = 4;  // 0.2 s after a frame or an opening
inline constexpr int beep_ticks = 8;

// What the jog panel keeps from one key to the next, for the whole run: the place of the key
// last highlighted and the status polls that follow a key besides the first.
struct JogMemory {
    JogPlace place;
    int extra_polls = 0;
};

class Link {
  public:
    Link(host::Platform& platform, Screen& screen, const PanelSettings& settings,
         ControllerStatus& status);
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
    void send_command(std::string_view address, const protocol::Command& command);
    // Discards every key waiting in the type-ahead queue.
    void flush_keyboard();

    // --- Status ---
    // Query, then the main screen's position and status fields; the alarm pop-up when an
    // axis or the controller reports a fault. Throws PanelError 9 for a status character
    // outside its table (then no field is printed and no flag changed).
    void poll_status();
    void show_alarm();

    // --- Jog panel ---
    // Arrow keys jog the axes, "," and "." skew the polarizer; returns on Esc.
    void jog_panel();
    const JogMemory& jog_memory() const { return jog_; }

    // --- Satellites and moves ---
    void read_sat_names(std::string_view address, int controller);
    // Follows a move with status polls until the dish stops, an alarm is shown, the operator
    // aborts with the space bar (the stop command is sent) or a poll fails (the exchange has
    // reported it; the watch just ends).
    void watch_auto_move();
    // Set by the space bar while a watch runs, and only then.
    bool abort_requested() const { return abort_requested_; }

    // --- Pop-ups ---
    void show_error(std::string_view message);
    // The pop-up for a numbered error (comm_error_text). Does not empty the keyboard first.
    void show_comm_error(int number);
    // A command the controller does with automatic polarization on (a skew, a polarization)
    // is refused: "AUTOPOL ENABLED" in red for the beep and half a second after it.
    void autopol_warning();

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
    // The decoded reply of the exchange that has just succeeded.
    protocol::StatusReply status_reply();
    protocol::NameReply name_reply();
    void run_popup(Popup p, std::string_view line);
    void wait_for_enter(std::optional<host::Key> last);

    host::Platform& platform_;
    Screen& screen_;
    const PanelSettings& settings_;
    ControllerStatus& status_;
    session::Session session_;
    StatusView status_view_;
    JogBox jog_box_;
    ReportBox report_box_;
    JogMemory jog_;
    bool abort_requested_ = false;
};

}  // namespace panel
