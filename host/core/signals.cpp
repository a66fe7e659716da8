#include "host/core/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace host {
namespace {

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};
constexpr int job_signals[] = {SIGTSTP, SIGCONT};
int pipe_fds[2] = {-1, -1};

// Read and written by the handlers only, apart from the set-up.
volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t timer_armed = 0;
long grace_ns = 0;
timer_t grace_timer{};
ForcedEndHook volatile forced_end_hook = nullptr;

bool ends_the_program(int signo) {
    return signo == SIGINT || signo == SIGTERM || signo == SIGHUP || signo == SIGQUIT;
}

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
    if (ends_the_program(signo)) {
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

struct sigaction handler() {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // One handler at a time: the test of stop_signal and its setting must not be split.
    for (int s : watched) sigaddset(&sa.sa_mask, s);
    for (int s : job_signals) sigaddset(&sa.sa_mask, s);
    sigaddset(&sa.sa_mask, SIGALRM);
    sa.sa_flags = SA_RESTART;
    return sa;
}

// Stops the process as SIGTSTP's own action does (the shell reports it stopped, `fg` goes
// on with it) and returns once it is continued. In a process group no shell could continue
// (an orphaned one) the kernel drops the stop, and this returns at once.
void stop_here() {
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &tstp, &old);
    struct sigaction stop {};
    struct sigaction ours {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTSTP, &stop, &ours);
    ::raise(SIGTSTP);
    sigset_t open = old;
    sigdelset(&open, SIGTSTP);
    ::pthread_sigmask(SIG_SETMASK, &open, nullptr);  // stopped here until continued
    ::pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
    ::sigaction(SIGTSTP, &ours, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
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
    const struct sigaction sa = handler();
    ::sigaction(SIGALRM, &sa, &old_alarm_);
    for (std::size_t i = 0; i < std::size(watched); ++i) ::sigaction(watched[i], &sa, &old_[i]);
    std::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
    on_job_control({});
    timer_armed = 0;
    if (have_timer_) ::timer_delete(timer_);
    ::sigaction(SIGALRM, &old_alarm_, nullptr);
    stop_signal = 0;
    for (std::size_t i = 0; i < std::size(watched); ++i) ::sigaction(watched[i], &old_[i], nullptr);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

void SignalWatch::on_job_control(JobControl j) {
    job_ = std::move(j);
    const bool want = !job_.empty();
    if (want == job_signals_) return;
    if (want) {
        const struct sigaction sa = handler();
        for (std::size_t i = 0; i < std::size(job_signals); ++i)
            ::sigaction(job_signals[i], &sa, &old_job_[i]);
    } else {
        for (std::size_t i = 0; i < std::size(job_signals); ++i)
            ::sigaction(job_signals[i], &old_job_[i], nullptr);
    }
    job_signals_ = want;
}

int SignalWatch::poll_fd() const {
    return pipe_fds[0];
}

SignalWatch::Pending SignalWatch::read_pending() {
    Pending p;
    unsigned char buf[32];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            switch (buf[i]) {
                case SIGWINCH:
                    p.resized = true;
                    break;
                case SIGTSTP:
                    p.suspend = true;
                    break;
                case SIGCONT:
                    p.continued = true;
                    break;
                default:
                    if (!p.end) p.end = buf[i];
                    break;
            }
        }
    }
    return p;
}

void SignalWatch::suspend() {
    if (job_.give_back) job_.give_back();
    stop_here();
    // What came while stopped: the SIGCONT that woke the program is its own; a SIGTERM (a
    // shell's `kill %1` continues the job to deliver it) ends it without the terminal taken.
    const Pending meanwhile = read_pending();
    if (meanwhile.end) throw Interrupted(meanwhile.end);
    if (job_.take_again) job_.take_again();
}

void SignalWatch::on_ready(short) {
    const Pending p = read_pending();
    if (p.resized && resize_) resize_();
    if (p.end) throw Interrupted(p.end);
    if (p.suspend && job_signals_)
        suspend();
    else if (p.continued && job_.continued)
        job_.continued();
}

}  // namespace host
