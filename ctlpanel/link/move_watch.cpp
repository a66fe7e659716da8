// The satellite names stored in the controller, and the watch over a move to one of them.
#include <algorithm>
#include <string>

#include "ctlpanel/link/link.h"

namespace panel {
namespace {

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

protocol::NameReply Link::name_reply() {
    // After a success the reply is 18 bytes at least: always long enough.
    const auto decoded = protocol::decode_name(status_.reply);
    if (!decoded) fail(error_number::unreadable_reply, decoded.reason());
    return *decoded;
}

void Link::read_sat_names(std::string_view address, int controller) {
    auto& names = status_.sat_names;
    send_command(address, protocol::query_name(1));
    if (!status_.controller_online) return;
    status_.sat_count = std::min(name_reply().stored(), max_satellites);
    for (int i = 1; i <= status_.sat_count; ++i) {
        send_command(address, protocol::query_name(static_cast<unsigned>(i)));
        if (!status_.controller_online) return;
        names.at(static_cast<std::size_t>(i)).at(static_cast<std::size_t>(controller)) =
            name_reply().name;
    }
}

void Link::watch_auto_move() {
    AbortFlagReset abort_reset(abort_requested_);
    {
        // A plain space (no Shift, Ctrl or Alt) asks for the abort and never reaches the
        // type-ahead queue; modified spaces are ordinary keys.
        host::KeyTrapGuard trap(platform_.keyboard, [this](const host::Key& k) {
            if (k.ascii != ' ' || k.scan != host::scan::space || k.mods != host::mod_none)
                return false;
            abort_requested_ = true;
            return true;
        });
        screen_.print_at(5, 9, "Press SPACE BAR to ABORT");
        for (;;) {
            poll_status();
            // A failed poll has shown its pop-up, and its reply has no status to read.
            if (!status_.controller_online) return;
            // The elevation has stopped: the move is over.
            if (!status_.status || status_.status->el_status == ' ') break;
            if (abort_requested_ || status_.alarm_seen) break;
        }
    }
    if (status_.alarm_seen) {
        status_.alarm_seen = false;
        return;
    }
    if (abort_requested_) {
        send_command(settings_.address_byte, protocol::stop());
        status_view_.show_aborted();
        platform_.speaker.beep();
        return;
    }
    poll_status();
    screen_.print_at(4, 3, std::string(29, ' '));
    screen_.print_at(5, 3, std::string(29, ' '));
}

}  // namespace panel
