// The one exchange with the controller as the panel makes it: the frame out through the
// session, the 0.2 s pause, the reply in, a controller failure shown, the keyboard emptied.
#include "ctlpanel/link/link.h"

namespace panel {
namespace {

std::uint8_t first_byte(std::string_view s) {
    return s.empty() ? 0 : static_cast<std::uint8_t>(s.front());
}

}  // namespace

Link::Link(host::Platform& platform, Screen& screen, const PanelSettings& settings,
           ControllerStatus& status)
    : platform_(platform),
      screen_(screen),
      settings_(settings),
      status_(status),
      session_(platform.clock, platform.pump, platform.serial),
      status_view_(screen),
      jog_box_(screen),
      report_box_(screen) {}

void Link::send_command(std::string_view address, const protocol::Command& command) {
    status_.controller_online = true;
    if (!session_.is_open() && session_.open_failure()) {
        // The port could not be opened before: it is tried again, so that a controller or an
        // adapter that has come back is used at once; a port still missing fails here.
        if (session::SerialFailure f = session_.reopen()) raise(f);
        pause_ticks(exchange_pause_ticks);
    }
    if (session::SerialFailure f = session_.begin(first_byte(address), command.code, command.data))
        raise(f);
    pause_ticks(exchange_pause_ticks);

    status_.reply.clear();
    // The 3 s count from the end of the pause; a hang-up ends the wait at once.
    session_.time_from_now();
    const session::Result r = session_.wait();
    status_.reply = r.bytes;
    if (r.outcome == session::Outcome::serial_error) raise(r.failure);

    switch (r.outcome) {
        case session::Outcome::reply:
            status_.reply.pop_back();  // the checksum
            status_.controller_online = true;
            break;
        case session::Outcome::offline:
            status_.controller_online = false;
            status_.controller_state = "OFFLINE";
            status_view_.show_controller_state(status_.controller_state);
            show_error("MX8K OFFLINE");
            break;
        case session::Outcome::refused:
            status_.controller_online = false;
            show_error("NAK Received");
            break;
        case session::Outcome::no_answer:
        case session::Outcome::serial_error:
            status_.controller_online = false;
            show_error("MX8K Comm Failure");
            break;
    }
    flush_keyboard();
}

void Link::flush_keyboard() {
    // Keys the terminal has sent but the pump has not yet read count as typed.
    platform_.pump.poll_now();
    platform_.keyboard.flush();
}

void Link::pause_ticks(int n) {
    // The tick count is now_us * 182 / 10^7, rounded down: the first moment it reaches the
    // target is the target times 10^7 / 182, rounded up.
    const std::int64_t target = platform_.clock.ticks() + n;
    platform_.pump.sleep_until((target * 10'000'000 + 181) / 182);
}

void Link::beep() {
    platform_.speaker.beep();
    pause_ticks(beep_ticks);
}

}  // namespace panel
