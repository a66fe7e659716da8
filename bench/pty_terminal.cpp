/*
 * Sets up the slave side of a pseudo-terminal like an 80 x 25 shell terminal and runs a
 * host::Terminal on it, so that the bytes a present costs can be read from the master side. In
 * per-present use, present() reads them itself up to a marker written behind the screen; in
 * background use a thread reads and counts them. Both read the same master descriptor, so
 * present() must not be called while the thread runs: the thread could take the marker.
 */
#include "bench/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

// Written on the slave side after a present: what comes before it on the master side is the
// present's output.
constexpr std::string_view marker = "<<end of present>>";

host::PseudoTerminal open_pty() {
    auto pty = host::PseudoTerminal::open();
    if (!pty) throw std::runtime_error(pty.reason());
    return std::move(*pty);
}

}  // namespace

PtyTerminal::PtyTerminal(host::EventPump& pump, host::Keyboard& keyboard,
                         host::SignalWatch& signals, Reading reading)
    : pty_(open_pty()) {
    slave_ = ::open(pty_.slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("cannot open " + pty_.slave_path());
    // The modes of a shell's terminal, and the size of the PC screen.
    termios t{};
    ::tcgetattr(slave_, &t);
    t.c_iflag = ICRNL | IXON | IUTF8;
    t.c_oflag = OPOST | ONLCR;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
    ::tcsetattr(slave_, TCSANOW, &t);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(pty_.master_fd(), TIOCSWINSZ, &ws);

    ::setenv("LC_ALL", "C.UTF-8", 1);
    auto opened = host::Terminal::open(host::Terminal::Device{slave_, slave_, "xterm-256color"},
                                       pump, keyboard, signals, {});
    if (!opened) throw std::runtime_error("cannot open the presenter: " + opened.reason());
    terminal_ = *std::move(opened);
    // Started last, because a throw after this point would destroy a joinable std::thread, which
    // terminates the program.
    if (reading == Reading::in_background) drain_ = std::thread([this] { drain(); });
}

PtyTerminal::~PtyTerminal() {
    // The presenter gives the terminal back while something still reads it.
    terminal_.reset();
    stop_ = true;
    // Joined before the slave is closed and the members go, since drain() still uses pty_ and the
    // counter; the wait is at most about one 100 ms poll.
    if (drain_.joinable()) drain_.join();
    ::close(slave_);
}

std::string PtyTerminal::present(const host::CellScreen& screen) {
    terminal_->present(screen);
    return read_until_marker();
}

std::string PtyTerminal::read_until_marker() {
    // Written to the slave the presenter uses, so it queues behind the screen's bytes; it holds no
    // newline for ONLCR to expand.
    [[maybe_unused]] ssize_t w = ::write(slave_, marker.data(), marker.size());
    std::string got;
    for (;;) {
        // Searches all that has arrived, since a read can end inside the marker, as in "<<end of"
        // and then " present>>".
        if (const auto at = got.find(marker); at != std::string::npos) return got.substr(0, at);
        pollfd p{pty_.master_fd(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) throw std::runtime_error("the terminal's output stopped");
        char buf[4096];
        const ssize_t n = ::read(pty_.master_fd(), buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
}

void PtyTerminal::drain() {
    while (!stop_) {
        pollfd p{pty_.master_fd(), POLLIN, 0};
        // The timeout lets the loop see stop_ even when no output comes.
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(pty_.master_fd(), buf, sizeof buf);
        if (n > 0) background_bytes_ += static_cast<std::size_t>(n);
    }
}

// For example U+2500 is past 0x800 but below 0x10000, so it takes 3.
std::size_t utf8_length(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

}  // namespace bench
