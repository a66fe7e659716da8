// The satellite names stored in the controller, and the watch over a move to one of them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "ctlpanel/link/link.h"

namespace panel {
namespace {

// The number in a count field: leading spaces skipped, then as many digits as there are.
int count_in(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
    return n;
}

std::string two_digits(int i) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", i);
    return buf;
}

// Clears the abort flag however the watch ends: it is set only while a watch runs.
class AbortFlagReset {
  public:
    explicit AbortFlagReset(bool& flag) : flag_(flag) {}
    ~AbortFlagReset() { flag_ = false; }
    AbortFlagReset(const AbortFlagReset&) = delete;
    AbortFlagReset& operator=(const AbortFlagReset&) = delete;

  private:
    bool& flag_;
};

}  // namespace

void Link::read_sat_names(std::string_view address, int controller) {
    auto& names = state_.sat_names;
    send_command(address, command::query_name, "01");
    if (!state_.controller_online) return;
    state_.sat_count = std::min(count_in(state_.reply.substr(5, 2)), max_satellites);
    for (int i = 1; i <= state_.sat_count; ++i) {
        send_command(address, command::query_name, two_digits(i));
        if (!state_.controller_online) return;
        names.at(static_cast<std::size_t>(i)).at(static_cast<std::size_t>(controller)) =
            state_.reply.substr(7, sat_name_length);
    }
}

void Link::watch_auto_move() {
    AbortFlagReset abort_reset(state_.abort_requested);
    {
        // A plain space (no Shift, Ctrl or Alt) asks for the abort and never reaches the
        // type-ahead queue; modified spaces are ordinary keys.
        host::KeyTrapGuard trap(platform_.keyboard, [this](const host::Key& k) {
            if (k.ascii != ' ' || k.scan != host::scan::space || k.mods != host::mod_none)
                return false;
            state_.abort_requested = true;
            return true;
        });
        screen_.print_at(5, 9, "Press SPACE BAR to ABORT");
        for (;;) {
            poll_status();
            // A failed poll has shown its pop-up, and its reply has no status to read.
            if (!state_.controller_online) return;
            if (state_.reply[28] == ' ') break;  // the elevation has stopped
            if (state_.abort_requested || state_.alarm_seen) break;
        }
    }
    if (state_.alarm_seen) {
        state_.alarm_seen = false;
        return;
    }
    if (state_.abort_requested) {
        send_command(state_.address_byte, command::jog, "XS1000");
        screen_.print_at(8, 29, "ABORTED     ");
        platform_.speaker.beep();
        return;
    }
    poll_status();
    screen_.print_at(4, 3, std::string(29, ' '));
    screen_.print_at(5, 3, std::string(29, ' '));
}

}  // namespace panel
