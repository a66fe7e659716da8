#include "host/term/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "host/core/signals.h"

namespace host {
namespace {

constexpr int crash_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// Read by the signal handler: filled in before it is armed, changed only with the crash
// signals blocked.
struct Saved {
    volatile sig_atomic_t armed = 0;
    int in_fd = -1;
    int out_fd = -1;
    termios in_mode{};
    termios out_mode{};
    char exit_sequence[512] = {};
    std::size_t exit_length = 0;
    struct sigaction previous[std::size(crash_signals)]{};
};
Saved saved;

void restore_now() {
    if (!saved.armed) return;
    saved.armed = 0;
    const char* p = saved.exit_sequence;
    std::size_t left = saved.exit_length;
    // A terminal that takes no output (stopped by the user, a stalled connection) must not
    // hold the way out: a short wait for room, and then the modes are restored all the same.
    const int flags = ::fcntl(saved.out_fd, F_GETFL);
    if (flags >= 0) ::fcntl(saved.out_fd, F_SETFL, flags | O_NONBLOCK);
    int waits = 0;
    while (left > 0) {
        const ssize_t n = ::write(saved.out_fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && waits++ < 5) {
            pollfd pfd{saved.out_fd, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
            continue;
        }
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (flags >= 0) ::fcntl(saved.out_fd, F_SETFL, flags);
    ::tcsetattr(saved.in_fd, TCSANOW, &saved.in_mode);
    if (saved.out_fd != saved.in_fd) ::tcsetattr(saved.out_fd, TCSANOW, &saved.out_mode);
}

extern "C" void on_crash(int signo, siginfo_t* info, void*) {
    const int e = errno;
    restore_now();
    // Whoever handled the signal before (the default action, a sanitizer) takes it from here.
    for (std::size_t i = 0; i < std::size(crash_signals); ++i) {
        if (crash_signals[i] == signo) ::sigaction(signo, &saved.previous[i], nullptr);
    }
    errno = e;
    // A fault comes again when the faulting instruction runs again on return; a signal that
    // was sent (kill, abort) is sent again, to arrive as soon as this handler returns.
    if (info == nullptr || info->si_code <= 0) ::raise(signo);
}

extern "C" void on_exit_call() {
    restore_now();
}

sigset_t crash_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : crash_signals) sigaddset(&set, s);
    return set;
}

}  // namespace

EmergencyRestore::EmergencyRestore(int in_fd, const termios& in_mode, int out_fd,
                                   const termios& out_mode) {
    if (saved.armed) throw std::logic_error("the terminal restore is armed already");
    static const bool at_exit_registered = std::atexit(on_exit_call) == 0;
    (void)at_exit_registered;
    saved.in_fd = in_fd;
    saved.out_fd = out_fd;
    saved.in_mode = in_mode;
    saved.out_mode = out_mode;
    saved.exit_length = 0;
    saved.armed = 1;
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        ::sigaction(crash_signals[i], &sa, &saved.previous[i]);
    set_forced_end_hook(restore_now);
}

EmergencyRestore::~EmergencyRestore() {
    set_forced_end_hook(nullptr);
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        ::sigaction(crash_signals[i], &saved.previous[i], nullptr);
    saved.armed = 0;
}

void EmergencyRestore::set_exit_sequence(std::string_view bytes) {
    const sigset_t block = crash_set();
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    const std::size_t n = std::min(bytes.size(), sizeof saved.exit_sequence);
    std::memcpy(saved.exit_sequence, bytes.data(), n);
    saved.exit_length = n;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace host
