// The one exchange with the controller: a frame out, the reply in.
#include <span>
#include <vector>

#include "ctlpanel/link/link.h"
#include "protocol/frames.h"

namespace panel {
namespace {

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::uint8_t first_byte(std::string_view s) {
    return s.empty() ? 0 : static_cast<std::uint8_t>(s.front());
}

}  // namespace

int reply_length(std::string_view code) {
    if (code == command::query_id) return 10;
    if (code == command::query_name) return 18;
    if (code == command::query || code == command::auto_move || code == command::jog ||
        code == command::polarization || code == command::misc)
        return 37;
    return 0;
}

Link::Link(host::Platform& platform, Screen& screen, PanelState& state)
    : platform_(platform), screen_(screen), state_(state), trace_(platform.clock) {}

void Link::send_command(std::string_view address, std::string_view code, std::string_view data) {
    state_.controller_online = true;
    if (!port_) {
        // The port could not be opened before: try it again, so that a controller or an
        // adapter that has come back is used at once; a port still missing throws here.
        if (!open_failure_) fail(error_number::device_unavailable, "the serial port is not open");
        open_port(wanted_port_, wanted_rate_);
    }
    const std::vector<std::uint8_t> frame =
        protocol::build_frame(first_byte(address), static_cast<char>(first_byte(code)), data);

    // Bytes still waiting from before (the tail of a long reply, a reply that came after its
    // time-out) would be read as the start of this frame's answer.
    platform_.pump.poll_now();
    if (port_->bytes_waiting() > 0) trace_.discarded(as_bytes(take_waiting()));

    if (host::SerialError e = port_->write(frame)) fail(error_number_for(e.fault), e.describe());
    trace_.sent(frame);

    pause_ticks(exchange_pause_ticks);

    state_.reply.clear();
    const std::size_t wanted = static_cast<std::size_t>(reply_length(code)) + 1;
    // Timed out when more than 3 s have passed since t0; a hang-up ends the wait at once.
    const std::int64_t t0 = platform_.clock.now_us();
    host::SerialPort& port = *port_;
    platform_.pump.wait_until(
        [&port, wanted] { return port.bytes_waiting() >= wanted || port.has_error(); },
        t0 + reply_timeout_us + 1);

    state_.reply = take_waiting();
    trace_.received(as_bytes(state_.reply));
    check_port_faults();

    if (state_.reply.size() < wanted) {
        state_.controller_online = false;
        if (state_.reply.size() >= 4 && state_.reply[3] == 'F') {
            state_.controller_state = "OFFLINE";
            screen_.print_at(15, 18, state_.controller_state);
            show_error("MX8K OFFLINE");
        } else if (!state_.reply.empty() &&
                   static_cast<std::uint8_t>(state_.reply[0]) == protocol::nak) {
            show_error("NAK Received");
        } else {
            show_error("MX8K Comm Failure");
        }
    } else {
        state_.reply.pop_back();  // the checksum
        state_.controller_online = true;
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
