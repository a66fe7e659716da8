#pragma once
// Signals as events of the pump: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program by
// throwing Interrupted out of the wait in progress, so that every resource is released by its
// owner on the way out; SIGWINCH calls a handler; with job control handlers set, SIGTSTP
// (Ctrl-Z) stops the program between giving the terminal back and taking it again. The
// handlers only write to a pipe; all the work is done where the pump services it.
//
// A program that is not waiting in the pump when a termination signal comes (a call that
// blocks on something outside it) still ends: when it has not got out by itself within the
// grace period, or at a second such signal, the handler ends it at once, with the last-resort
// restore of the terminal (see terminal_restore.h) and the status 128 + the first signal.
#include <csignal>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>

#include "host/core/event_pump.h"

namespace host {

class Interrupted : public std::runtime_error {
  public:
    explicit Interrupted(int signo)
        : std::runtime_error(std::string("interrupted by signal ") + std::to_string(signo)),
          signo_(signo) {}
    int signo() const { return signo_; }
    // The exit status a shell expects after a signal.
    int exit_status() const { return 128 + signo_; }

  private:
    int signo_;
};

// What the owner of the terminal does around a stop.
struct JobControl {
    // Ctrl-Z: before the process stops.
    std::function<void()> give_back;
    // Once it is continued (fg), unless a termination signal came meanwhile: then that ends
    // the program as ever, with the terminal still given back.
    std::function<void()> take_again;
    // Continued after a stop it did not make itself (SIGSTOP from outside, a read from the
    // background): whatever the shell did meanwhile is to be undone.
    std::function<void()> continued;
    bool empty() const { return !give_back && !take_again && !continued; }
};

inline constexpr int default_stop_grace_ms = 3000;

class SignalWatch final : public Source {
  public:
    // Installs the handlers; only one SignalWatch may exist at a time.
    explicit SignalWatch(int stop_grace_ms = default_stop_grace_ms);
    ~SignalWatch() override;  // puts the previous handlers back
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    void on_resize(std::function<void()> f) { resize_ = std::move(f); }
    // While set, SIGTSTP and SIGCONT are watched; an empty one gives them back their previous
    // handling (the process stops at once, as without a watch).
    void on_job_control(JobControl j);

    int poll_fd() const override;
    void on_ready(short revents) override;
    bool tells_changes() const override { return true; }  // one pipe for its lifetime

  private:
    struct Pending {
        int end = 0;  // the first termination signal
        bool resized = false, suspend = false, continued = false;
    };
    Pending read_pending();
    void suspend();

    std::function<void()> resize_;
    JobControl job_;
    bool job_signals_ = false;
    struct sigaction old_[5]{};
    struct sigaction old_job_[2]{};
    struct sigaction old_alarm_ {};
    timer_t timer_{};
    bool have_timer_ = false;
};

// What the handler does before it ends the program at once: set by the terminal's last-resort
// restore while it is armed (null: nothing). It must be safe to call from a signal handler.
using ForcedEndHook = void (*)();
void set_forced_end_hook(ForcedEndHook hook);

}  // namespace host
