#include "host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace host {
namespace {

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGALRM};
int pipe_fds[2] = {-1, -1};

// Read and written by the handlers only, apart from the set-up.
volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t timer_armed = 0;
long grace_ns = 0;
timer_t grace_timer{};
ForcedEndHook volatile forced_end_hook = nullptr;

[[noreturn]] void end_now(int signo) {
    if (ForcedEndHook hook = forced_end_hook) hook();
    ::_exit(128 + signo);
}

extern "C" void on_signal(int signo) {
    const int saved = errno;
    if (signo == SIGALRM) {
        // The grace is over and the program has not got out.
        if (stop_signal) end_now(stop_signal);
        errno = saved;
        return;
    }
    if (signo != SIGWINCH) {
        if (stop_signal) end_now(stop_signal);  // asked twice
        stop_signal = signo;
        if (timer_armed) {
            itimerspec it{};
            it.it_value.tv_sec = grace_ns / 1'000'000'000;
            it.it_value.tv_nsec = grace_ns % 1'000'000'000;
            ::timer_settime(grace_timer, 0, &it, nullptr);
        }
    }
    const unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &b, 1);
    errno = saved;
}

}  // namespace

void set_forced_end_hook(ForcedEndHook hook) {
    forced_end_hook = hook;
}

SignalWatch::SignalWatch(int stop_grace_ms) {
    if (pipe_fds[0] >= 0) throw std::logic_error("a SignalWatch exists already");
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    stop_signal = 0;
    grace_ns = static_cast<long>(stop_grace_ms > 0 ? stop_grace_ms : 1) * 1'000'000;
    sigevent ev{};
    ev.sigev_notify = SIGEV_SIGNAL;
    ev.sigev_signo = SIGALRM;
    have_timer_ = ::timer_create(CLOCK_MONOTONIC, &ev, &timer_) == 0;
    grace_timer = timer_;
    timer_armed = have_timer_ ? 1 : 0;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : watched) sigaddset(&sa.sa_mask, s);  // one handler at a time
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(watched); ++i) ::sigaction(watched[i], &sa, &old_[i]);
    std::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
    timer_armed = 0;
    if (have_timer_) ::timer_delete(timer_);
    for (std::size_t i = 0; i < std::size(watched); ++i) ::sigaction(watched[i], &old_[i], nullptr);
    stop_signal = 0;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

int SignalWatch::poll_fd() const {
    return pipe_fds[0];
}

void SignalWatch::on_ready(short) {
    unsigned char buf[32];
    int stop = 0;
    bool resized = false;
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == SIGWINCH)
                resized = true;
            else if (!stop)
                stop = buf[i];
        }
    }
    if (resized && resize_) resize_();
    if (stop) throw Interrupted(stop);
}

}  // namespace host
