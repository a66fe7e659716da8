#pragma once
// Signals as events of the pump: SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program by
// throwing Interrupted out of the wait in progress, so that every resource is released by its
// owner on the way out; SIGWINCH calls a handler. The handlers only write to a pipe.
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>

#include "host/event_pump.h"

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

class SignalWatch final : public Source {
  public:
    // Installs the handlers; only one SignalWatch may exist at a time.
    SignalWatch();
    ~SignalWatch() override;  // puts the previous handlers back
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    void on_resize(std::function<void()> f) { resize_ = std::move(f); }

    int poll_fd() const override;
    void on_ready(short revents) override;

  private:
    std::function<void()> resize_;
    struct sigaction old_[5]{};
};

}  // namespace host
