#include "host/serial/tty_serial_port.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "host/serial/line_rate.h"

namespace host {
namespace {

SerialFault fault_for_open(int err) {
    switch (err) {
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ENOTDIR:
            return SerialFault::no_device;
        case EACCES:
        case EPERM:
        case EROFS:
            return SerialFault::permission;
        case EBUSY:
            return SerialFault::busy;
        default:
            return SerialFault::io_error;
    }
}

// Modem-line and counter requests that a pseudo-terminal does not have.
bool not_supported(int err) {
    return err == ENOTTY || err == EINVAL || err == ENOSYS;
}

}  // namespace

bool baud_supported(int baud) {
    return speed_for(baud).has_value();
}

TtySerialPort::TtySerialPort(int fd, std::string device, std::size_t rx_capacity)
    : SerialPort(rx_capacity), fd_(fd), device_(std::move(device)) {}

TtySerialPort::~TtySerialPort() {
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);  // also releases the lock
    }
}

std::unique_ptr<TtySerialPort> TtySerialPort::open(const std::string& device, int baud,
                                                   std::size_t rx_capacity, SerialError& error) {
    error = SerialError{};
    auto fail = [&](SerialFault f, int err, int fd) -> std::unique_ptr<TtySerialPort> {
        if (fd >= 0) ::close(fd);
        error = SerialError{f, err, device};
        return nullptr;
    };
    const auto speed = speed_for(baud);
    if (!speed) return fail(SerialFault::bad_setting, EINVAL, -1);

    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(fault_for_open(errno), errno, -1);
    if (!::isatty(fd)) return fail(SerialFault::not_a_tty, errno == ENOTTY ? 0 : errno, fd);
    // The advisory lock keeps out a second program of ours even when run as root; TIOCEXCL
    // keeps out other programs that do not lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail(errno == EWOULDBLOCK ? SerialFault::busy : SerialFault::io_error, errno, fd);
    ::ioctl(fd, TIOCEXCL);

    termios t{};
    if (::tcgetattr(fd, &t) != 0) return fail(SerialFault::not_a_tty, errno, fd);
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CS7 | PARENB | CREAD | CLOCAL;
    t.c_iflag = IGNBRK;  // no parity check, no stripping, no flow control
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, *speed);
    ::cfsetospeed(&t, *speed);
    // A pseudo-terminal takes 7E1 but reads back 8N1, and the C library then reports EINVAL
    // although the settings were applied. Only a device that did not take the rate refuses.
    if (::tcsetattr(fd, TCSANOW, &t) != 0) {
        const int err = errno;
        termios back{};
        if (err != EINVAL || ::tcgetattr(fd, &back) != 0 || ::cfgetospeed(&back) != *speed)
            return fail(SerialFault::bad_setting, err, fd);
    }

    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIS, &lines) != 0 && !not_supported(errno))
        return fail(SerialFault::io_error, errno, fd);

    std::unique_ptr<TtySerialPort> port(new TtySerialPort(fd, device, rx_capacity));
    port->settings_ = t;
    serial_icounter_struct ic{};
    if (::ioctl(fd, TIOCGICOUNT, &ic) == 0) {
        port->counters_ = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    } else {
        port->counters_supported_ = false;
    }
    return port;
}

void TtySerialPort::check_counters() {
    if (!counters_supported_) return;
    serial_icounter_struct ic{};
    if (::ioctl(fd_, TIOCGICOUNT, &ic) != 0) {
        counters_supported_ = !not_supported(errno);
        return;
    }
    LineStatus s;
    s.framing = ic.frame != counters_.frame;
    s.overrun = ic.overrun != counters_.overrun || ic.buf_overrun != counters_.buf_overrun;
    s.parity = ic.parity != counters_.parity;
    s.brk = ic.brk != counters_.brk;
    counters_ = {ic.frame, ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    if (s.any()) note_line_status(s);
}

void TtySerialPort::set_wake_count(std::size_t bytes) {
    if (hung_up_) return;
    termios t = settings_;
    t.c_cc[VMIN] = static_cast<cc_t>(std::min<std::size_t>(bytes, 255));
    t.c_cc[VTIME] = 0;
    // As at the opening, a pseudo-terminal may report EINVAL for settings it took; a device
    // that refuses leaves VMIN as it was, and the program is woken as bytes come.
    ::tcsetattr(fd_, TCSANOW, &t);
}

void TtySerialPort::take_in_device() {
    if (!hung_up_) on_ready(0);
}

void TtySerialPort::on_ready(short revents) {
    std::array<std::uint8_t, 512> buf{};
    bool got = false;
    for (;;) {
        const ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n > 0) {
            receive(std::span(buf.data(), static_cast<std::size_t>(n)));
            got = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        // With VMIN and VTIME 0 a terminal reads 0 bytes when nothing is waiting: that is no
        // end of file. A device that hangs up reports it in revents or as EIO.
        if (n == 0) break;
        // EIO: the other side is gone. Stop watching the descriptor, or poll()
        // would report it ready for ever.
        hung_up_ = true;
        latch_error(
            SerialError{n < 0 && errno != EIO ? SerialFault::io_error : SerialFault::hang_up,
                        n < 0 ? errno : 0, device_});
        break;
    }
    if (!got && !hung_up_ && (revents & (POLLHUP | POLLERR | POLLNVAL))) {
        hung_up_ = true;
        latch_error(SerialError{SerialFault::hang_up, 0, device_});
    }
    // Also read when the program takes in what the device holds, outside the pump.
    if (hung_up_) interest_changed();
    check_counters();
}

SerialError TtySerialPort::write(std::span<const std::uint8_t> bytes) {
    if (hung_up_) return SerialError{SerialFault::hang_up, EIO, device_};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The device's output queue is full: give it a second to drain.
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 1000) > 0 && !(p.revents & (POLLERR | POLLHUP))) continue;
            return SerialError{SerialFault::io_error, EAGAIN, device_};
        }
        const int err = n < 0 ? errno : EIO;
        return SerialError{err == EIO ? SerialFault::hang_up : SerialFault::io_error, err, device_};
    }
    return SerialError{};
}

void TtySerialPort::flush_device_input() {
    ::tcflush(fd_, TCIFLUSH);
    discard_input();
}

}  // namespace host
