#pragma once
// A pseudo-terminal standing in for the user's terminal in the terminal tests: the test reads
// what reaches the terminal on the master side and types on it; the slave side is the
// terminal a presenter or a program runs on.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/serial/pty.h"

namespace host::testing {

class PtySession {
  public:
    PtySession() {
        auto pty = PseudoTerminal::open();
        if (!pty) throw std::runtime_error(pty.reason());
        pty_.emplace(std::move(*pty));
        slave_ = ::open(pty_->slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ < 0) throw std::runtime_error("cannot open " + pty_->slave_path());
        // The modes of an ordinary shell's terminal: line editing, echo, Ctrl-C, Ctrl-S.
        termios t{};
        ::tcgetattr(slave_, &t);
        t.c_iflag = ICRNL | IXON | IUTF8;
        t.c_oflag = OPOST | ONLCR;
        t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
        t.c_cc[VINTR] = 3;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(slave_, TCSANOW, &t);
        set_size(25, 80);
    }
    ~PtySession() {
        if (slave_ >= 0) ::close(slave_);
    }
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    int master() const { return pty_->master_fd(); }
    int slave() const { return slave_; }
    const std::string& slave_path() const { return pty_->slave_path(); }

    void set_size(int rows, int cols) {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(master(), TIOCSWINSZ, &ws);
    }
    void type(std::string_view bytes) {
        [[maybe_unused]] ssize_t n = ::write(master(), bytes.data(), bytes.size());
    }

    // Everything that reached the terminal so far.
    const std::string& received() const { return received_; }

    // Reads until `text` has arrived (true) or the time is up (false); only what came after
    // the first `from` bytes counts.
    bool wait_for(std::string_view text, int timeout_ms = 10'000, std::size_t from = 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (received_.find(text, from) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            read_some(static_cast<int>(left.count()));
        }
        return true;
    }

    // What reached the terminal since the last call: everything written on the slave side up
    // to now, told apart from what follows by a marker written after it.
    std::string drain() {
        static constexpr std::string_view marker = "[[drained]]";
        [[maybe_unused]] ssize_t n = ::write(slave_, marker.data(), marker.size());
        if (!wait_for(marker)) return "(no marker: " + received_.substr(drained_) + ")";
        const std::size_t at = received_.find(marker, drained_);
        std::string out = received_.substr(drained_, at - drained_);
        received_.erase(at, marker.size());
        drained_ = at;
        return out;
    }

    // Reads what is there within timeout_ms.
    void read_some(int timeout_ms) {
        pollfd p{master(), POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return;
        char buf[4096];
        const ssize_t n = ::read(master(), buf, sizeof buf);
        if (n > 0) received_.append(buf, static_cast<std::size_t>(n));
    }

  private:
    std::optional<PseudoTerminal> pty_;
    int slave_ = -1;
    std::string received_;
    std::size_t drained_ = 0;
};

}  // namespace host::testing
