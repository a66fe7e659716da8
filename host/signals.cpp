#include "host/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace host {
namespace {

constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};
int pipe_fds[2] = {-1, -1};

extern "C" void on_signal(int signo) {
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signo);
    [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &b, 1);
    errno = saved;
}

}  // namespace

SignalWatch::SignalWatch() {
    if (pipe_fds[0] >= 0) throw std::logic_error("a SignalWatch exists already");
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(watched); ++i) ::sigaction(watched[i], &sa, &old_[i]);
    std::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
    for (std::size_t i = 0; i < std::size(watched); ++i) ::sigaction(watched[i], &old_[i], nullptr);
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
