#include "sim/lines.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/core/unique_fd.h"
#include "host/net/tcp_accepter.h"
#include "host/serial/pty.h"
#include "host/serial/serial_port.h"
#include "host/serial/tty_serial_port.h"

namespace sim {
namespace {

std::string os_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Writes what a non-blocking descriptor takes; false when it has failed for good.
bool write_some(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;  // the rest is lost
        return false;
    }
    return true;
}

// Checks, once a second, that the pseudo-terminal has not been left exclusive (TIOCEXCL) by a
// program that died without clearing it: the slave stays open here, so the flag would
// outlive that program and turn every later one away as busy. The serial layer takes an
// advisory lock before it sets the flag, so a flag with no lock held is a leftover.
class ExclusiveWatch {
  public:
    explicit ExclusiveWatch(host::UniqueFd fd) : fd_(std::move(fd)) {}

    void check() const {
        const int fd = fd_.get();
        int exclusive = 0;
        if (fd < 0 || ::ioctl(fd, TIOCGEXCL, &exclusive) != 0 || !exclusive) return;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return;  // its program is still there
        ::ioctl(fd, TIOCNXCL);
        ::flock(fd, LOCK_UN);
    }

  private:
    host::UniqueFd fd_;
};

// The pseudo-terminal: the master here, the slave the program's device. Pulled out (hang_up),
// it goes as a USB adapter does: the master is closed, so the program's reads and writes fail
// and its device name is gone; plugged back in, it is a new pair under a new name.
class PtyLine final : public Line, public host::Source {
  public:
    PtyLine(host::EventPump& pump, Receiver rx, host::PseudoTerminal pty, host::UniqueFd watch_fd,
            std::optional<int> rate)
        : rx_(std::move(rx)),
          pty_(std::move(pty)),
          rate_(rate),
          exclusive_(std::move(watch_fd)),
          clock_(pump.clock()),
          next_check_us_(pump.clock().now_us() + check_period_us),
          name_(pty_->slave_path()),
          reg_(pump, *this) {}

    void write(std::span<const std::uint8_t> bytes) override {
        if (!pty_) return;  // pulled out: nobody hears it
        if (!failure_ && !write_some(pty_->master_fd(), bytes)) {
            failure_ = os_error("cannot write to the pseudo-terminal");
            interest_changed();
        }
    }
    bool hang_up(std::int64_t back_after_us) override {
        if (!pty_) return false;
        std::fprintf(stderr, "mx8ksim: the adapter is pulled out: %s is gone for %lld ms\n",
                     name_.c_str(), static_cast<long long>(back_after_us / 1000));
        pty_.reset();
        exclusive_ = ExclusiveWatch(host::UniqueFd());
        back_at_us_ = clock_.now_us() + std::max<std::int64_t>(back_after_us, 0);
        interest_changed();
        if (on_disconnect_) on_disconnect_();
        if (on_device_) on_device_(std::nullopt);
        return true;
    }
    std::string name() const override { return name_; }

    int poll_fd() const override { return failure_ || !pty_ ? -1 : pty_->master_fd(); }
    bool tells_changes() const override { return true; }
    void on_ready(short) override {
        std::array<std::uint8_t, 512> buf{};
        for (;;) {
            const ssize_t n = ::read(pty_->master_fd(), buf.data(), buf.size());
            if (n > 0) {
                if (at_the_rate()) rx_(std::span(buf.data(), static_cast<std::size_t>(n)));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // The slave is held open here, so the master never sees a hang-up in normal use.
            failure_ =
                n < 0 ? os_error("the pseudo-terminal failed") : "the pseudo-terminal closed";
            return;
        }
    }
    std::optional<std::int64_t> due_us() const override {
        if (failure_) return std::nullopt;
        return pty_ ? next_check_us_ : back_at_us_;
    }
    void on_due(std::int64_t now_us) override {
        if (!pty_) {
            plug_in();
            next_check_us_ = now_us + check_period_us;
            return;
        }
        exclusive_.check();
        next_check_us_ = now_us + check_period_us;
    }

  private:
    static constexpr std::int64_t check_period_us = 1'000'000;

    void plug_in() {
        host::Result<host::PseudoTerminal> pty = host::PseudoTerminal::open();
        std::string error = pty ? "" : pty.reason();
        host::UniqueFd watch_fd;
        if (pty) {
            if (const host::Result<void> held = pty->hold_slave_open(); !held) {
                error = held.reason();
            } else {
                watch_fd = host::UniqueFd(
                    ::open(pty->slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
                if (!watch_fd) error = os_error("cannot open " + pty->slave_path());
            }
        }
        if (!watch_fd) {
            failure_ = "the adapter cannot be plugged back in: " + error;
            return;
        }
        pty_ = *std::move(pty);
        exclusive_ = ExclusiveWatch(std::move(watch_fd));
        name_ = pty_->slave_path();
        std::fprintf(stderr, "mx8ksim: the adapter is back as %s\n", name_.c_str());
        if (on_device_) on_device_(name_);
    }

    // Whether the other side sends at the controller's rate.
    bool at_the_rate() {
        if (!rate_) return true;
        const std::optional<int> set = host::terminal_rate(pty_->master_fd());
        if (set == rate_) {
            reported_.reset();
            return true;
        }
        const int seen = set.value_or(0);
        if (reported_ != seen) {
            reported_ = seen;
            std::fprintf(stderr,
                         "mx8ksim: frames sent at %s are not understood: the controller's line "
                         "runs at %d bit/s (--any-line understands every rate)\n",
                         set ? (std::to_string(*set) + " bit/s").c_str() : "an unknown rate",
                         *rate_);
        }
        return false;
    }

    Receiver rx_;
    std::optional<host::PseudoTerminal> pty_;  // none while pulled out
    std::optional<int> rate_;
    std::optional<int> reported_;  // the wrong rate last reported
    ExclusiveWatch exclusive_;
    const host::Clock& clock_;
    std::int64_t next_check_us_;
    std::int64_t back_at_us_ = 0;  // while pulled out: when it is plugged back in
    std::string name_;             // the slave's path, the last one while pulled out
    host::SourceRegistration reg_;
};

class DeviceLine final : public Line, public host::Source {
  public:
    DeviceLine(host::EventPump& pump, Receiver rx, std::unique_ptr<host::TtySerialPort> port)
        : rx_(std::move(rx)), port_(std::move(port)), reg_(pump, *this) {}

    void write(std::span<const std::uint8_t> bytes) override {
        if (failure_) return;
        if (const host::SerialError e = port_->write(bytes);
            e && e.fault != host::SerialFault::io_error) {
            failure_ = e.describe();
            interest_changed();
        }
    }
    std::string name() const override { return port_->device(); }

    int poll_fd() const override { return failure_ ? -1 : port_->poll_fd(); }
    bool tells_changes() const override { return true; }
    void on_ready(short revents) override {
        port_->on_ready(revents);
        std::array<std::uint8_t, 512> buf{};
        while (const std::size_t n = port_->read(buf)) rx_(std::span(buf.data(), n));
        if (port_->has_error()) failure_ = port_->take_error().describe();
    }

  private:
    Receiver rx_;
    std::unique_ptr<host::TtySerialPort> port_;
    host::SourceRegistration reg_;
};

// A raw TCP port on an address of this machine: one client at a time. A new client takes the
// line over from the one connected (as a serial-to-network server's "kick old user" does), so
// that a client that hangs or never reads cannot keep every other one out.
class TcpLine final : public Line {
  public:
    explicit TcpLine(host::EventPump& pump, Receiver rx) : rx_(std::move(rx)), accepter_(pump, 1) {
        accepter_.on_full([this](const std::string&) {
            taking_over_ = true;
            accepter_.close_all("taken over");
            taking_over_ = false;
        });
        accepter_.on_accept([this](host::TcpConnection& conn) {
            const bool took_over = client_ != nullptr;
            client_ = &conn;
            if (on_connect_) on_connect_();
            conn.on_received([this](std::string_view bytes) {
                rx_(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
            });
            std::fprintf(stderr, took_over ? "mx8ksim: a new TCP client took the line over\n"
                                           : "mx8ksim: TCP client connected\n");
        });
        accepter_.on_close([this](host::TcpConnection&, const std::string&) {
            if (!taking_over_) std::fprintf(stderr, "mx8ksim: TCP client disconnected\n");
            if (on_disconnect_) on_disconnect_();
            if (!taking_over_) client_ = nullptr;
        });
    }
    ~TcpLine() override { on_disconnect_ = nullptr; }  // nobody is told on the way out

    host::Result<void> listen(const host::HostPort& where) { return accepter_.listen(where); }

    void write(std::span<const std::uint8_t> bytes) override {
        if (client_ && client_->is_open())
            client_->send(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    bool hang_up(std::int64_t) override {
        if (!client_) return false;
        std::fprintf(stderr, "mx8ksim: hanging up on the TCP client\n");
        accepter_.close_all("hung up");
        return true;
    }
    std::string name() const override { return accepter_.address(); }

  private:
    Receiver rx_;
    host::TcpAccepter accepter_;
    host::TcpConnection* client_ = nullptr;  // the accepter's, while it is open
    bool taking_over_ = false;
};

}  // namespace

using LineResult = host::Result<std::unique_ptr<Line>>;

LineResult open_pty_line(host::EventPump& pump, Line::Receiver rx, std::optional<int> rate) {
    auto pty = host::PseudoTerminal::open();
    if (!pty) return LineResult::failure(pty.reason());
    if (const host::Result<void> held = pty->hold_slave_open(); !held)
        return LineResult::failure(held.reason());
    // A descriptor of the slave of our own, for the exclusive-mode watch.
    host::UniqueFd watch_fd(
        ::open(pty->slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!watch_fd) return LineResult::failure(os_error("cannot open " + pty->slave_path()));
    return std::make_unique<PtyLine>(pump, std::move(rx), *std::move(pty), std::move(watch_fd),
                                     rate);
}

LineResult open_device_line(host::EventPump& pump, Line::Receiver rx, const std::string& device,
                            int baud) {
    host::SerialError e;
    auto port = host::TtySerialPort::open(device, baud, 4096, e);
    if (!port) {
        // The serial layer's hint about MX8K_COM1 is for the PC programs, not for this one.
        return LineResult::failure(e.fault == host::SerialFault::no_device
                                       ? "cannot open " + device + ": " + std::strerror(e.os_errno)
                                       : e.describe());
    }
    port->flush_device_input();
    return std::make_unique<DeviceLine>(pump, std::move(rx), std::move(port));
}

LineResult open_tcp_line(host::EventPump& pump, Line::Receiver rx, const host::HostPort& where) {
    auto line = std::make_unique<TcpLine>(pump, std::move(rx));
    if (const host::Result<void> e = line->listen(where); !e)
        return LineResult::failure(e.reason());
    return line;
}

namespace {

// Takes the lock beside a link: the descriptor, or why not (busy says that a running simulator
// holds it).
host::Result<host::UniqueFd> take_link_lock(const std::string& lock_path, bool& busy) {
    using Lock = host::Result<host::UniqueFd>;
    busy = false;
    // A lock file removed by its simulator just as this one opened it is tried afresh.
    for (int attempt = 0; attempt < 5; ++attempt) {
        host::UniqueFd lock(
            ::open(lock_path.c_str(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
        const int fd = lock.get();
        if (fd < 0) return Lock::failure(os_error("cannot make the lock " + lock_path));
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))
            return Lock::failure(lock_path + " is not a regular file; it is left as it is");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy = errno == EWOULDBLOCK;
            char pid[32] = {};
            const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
            std::string who = "a running simulator";
            if (n > 0 && std::all_of(pid, pid + n, [](char c) { return c >= '0' && c <= '9'; }))
                who += " (process " + std::string(pid, static_cast<std::size_t>(n)) + ")";
            return Lock::failure(busy ? who + " serves it; it is left as it is"
                                      : os_error("cannot lock " + lock_path));
        }
        if (::stat(lock_path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino) {
            const std::string pid = std::to_string(::getpid());
            if (::ftruncate(fd, 0) != 0 ||
                ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
                return Lock::failure(os_error("cannot write the lock " + lock_path));
            return lock;
        }
    }
    return Lock::failure("cannot lock " + lock_path + ": it keeps changing");
}

}  // namespace

host::Result<std::unique_ptr<DeviceLink>> DeviceLink::make(const std::string& path,
                                                           const std::string& target,
                                                           Outcome& outcome) {
    using Made = host::Result<std::unique_ptr<DeviceLink>>;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        outcome = Outcome::refused;
        return Made::failure(path + " exists and is not a symbolic link; it is left as it is");
    }
    bool busy = false;
    host::Result<host::UniqueFd> locked = take_link_lock(path + ".lock", busy);
    if (!locked) {
        outcome = busy ? Outcome::refused : Outcome::failed;
        return Made::failure("the link " + path + ": " + locked.reason());
    }
    host::UniqueFd lock = *std::move(locked);
    // A new link beside it, renamed over the old one: the path never goes missing.
    const std::string temp = path + ".mx8ksim-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        outcome = Outcome::failed;
        std::string why = os_error("cannot make the link " + path);
        ::unlink(temp.c_str());
        ::unlink((path + ".lock").c_str());  // before the lock is let go, as in ~DeviceLink
        return Made::failure(std::move(why));
    }
    outcome = Outcome::made;
    return std::unique_ptr<DeviceLink>(new DeviceLink(path, target, std::move(lock)));
}

host::Result<void> DeviceLink::point_to(const std::optional<std::string>& target) {
    std::vector<char> buf(target_.size() + 2);
    const ssize_t n = ::readlink(path_.c_str(), buf.data(), buf.size());
    const bool ours = n >= 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target_;
    if (!target) {
        // Another program's file there is left to it, as on the way out.
        if (ours) ::unlink(path_.c_str());
        return {};
    }
    struct stat st {};
    if (!ours && ::lstat(path_.c_str(), &st) == 0) {
        return host::Result<void>::failure(path_ +
                                           " is another program's now; it is left as it is");
    }
    const std::string temp = path_ + ".mx8ksim-" + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(target->c_str(), temp.c_str()) != 0 ||
        ::rename(temp.c_str(), path_.c_str()) != 0) {
        const std::string why = os_error("cannot make the link " + path_);
        ::unlink(temp.c_str());
        return host::Result<void>::failure(why);
    }
    target_ = *target;
    return {};
}

DeviceLink::~DeviceLink() {
    std::vector<char> buf(target_.size() + 2);
    const ssize_t n = ::readlink(path_.c_str(), buf.data(), buf.size());
    if (n >= 0 && std::string(buf.data(), static_cast<std::size_t>(n)) == target_)
        ::unlink(path_.c_str());
    // Removed while it is still held, so that no other simulator takes a lock on a file that
    // is going.
    ::unlink((path_ + ".lock").c_str());
}

}  // namespace sim
