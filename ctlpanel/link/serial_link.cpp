// The port under the link, held by the controller session: opening it, closing it, and the
// session's numbered errors raised as the panel's.
#include <string>

#include "ctlpanel/link/link.h"

namespace panel {

void Link::fail(int number, std::string reason) {
    session_.trace().error(number, reason);
    throw PanelError(number, std::move(reason));
}

void Link::raise(const session::SerialFailure& f) {
    // The session has traced it.
    throw PanelError(f.number, f.reason);
}

void Link::open_port(std::string_view port, std::string_view data_rate) {
    if (session::SerialFailure f = session_.open(port, data_rate)) raise(f);
    pause_ticks(exchange_pause_ticks);
}

void Link::close_port() {
    session_.close();
}

}  // namespace panel
