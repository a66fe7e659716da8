/*
 * Creates a pseudo-terminal pair and owns its descriptors: the master, and a slave descriptor once
 * hold_slave_open() has been called. In both descriptor members -1 means none, which lets closing,
 * moving and destruction share one rule.
 */
#include "host/serial/pty.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/serial/line_rate.h"

namespace host {

Result<PseudoTerminal> PseudoTerminal::open() {
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (m < 0)
        return Result<PseudoTerminal>::failure(std::string("cannot open a pseudo-terminal: ") +
                                               std::strerror(errno));
    char name[128] = {};
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        // The reason is put into words before close(), which may change errno.
        std::string why = std::string("cannot set up a pseudo-terminal: ") + std::strerror(errno);
        ::close(m);
        return Result<PseudoTerminal>::failure(std::move(why));
    }
    // The master side carries raw bytes both ways.
    termios t{};
    // Raw mode is set where the settings can be read; failing to read them does not fail the
    // opening.
    if (::tcgetattr(m, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m, TCSANOW, &t);
    }
    return PseudoTerminal(m, name);
}

Result<void> PseudoTerminal::hold_slave_open() {
    // A repeated call keeps the descriptor already held. After a failed open the member is still
    // negative, so a later call tries again.
    if (held_slave_ >= 0) return {};
    held_slave_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (held_slave_ < 0)
        return Result<void>::failure("cannot open " + slave_path_ + ": " + std::strerror(errno));
    termios t{};
    if (::tcgetattr(held_slave_, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(held_slave_, TCSANOW, &t);
    }
    return {};
}

void PseudoTerminal::close_all() {
    if (held_slave_ >= 0) ::close(held_slave_);
    if (master_ >= 0) ::close(master_);
    // Marked as none so that a second call, such as the destructor's, does not close numbers the
    // process may have reused.
    held_slave_ = master_ = -1;
}

PseudoTerminal::~PseudoTerminal() {
    close_all();
}

PseudoTerminal::PseudoTerminal(PseudoTerminal&& o) noexcept
    : master_(o.master_), held_slave_(o.held_slave_), slave_path_(std::move(o.slave_path_)) {
    // The source gives up its descriptors, or its destructor would close those now owned here.
    o.master_ = o.held_slave_ = -1;
}

PseudoTerminal& PseudoTerminal::operator=(PseudoTerminal&& o) noexcept {
    // Moving onto itself must do nothing: close_all() would close the very descriptors about to be
    // taken.
    if (this != &o) {
        close_all();
        master_ = o.master_;
        held_slave_ = o.held_slave_;
        slave_path_ = std::move(o.slave_path_);
        o.master_ = o.held_slave_ = -1;
    }
    return *this;
}

std::optional<int> terminal_rate(int fd) {
    termios t{};
    // A descriptor that is not a terminal ends here with no rate, as does a speed code outside the
    // table below.
    if (::tcgetattr(fd, &t) != 0) return std::nullopt;
    return baud_of(::cfgetospeed(&t));
}

}  // namespace host
