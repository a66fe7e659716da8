/*
 * Plays the controller on the master side of a pseudo-terminal: one thread polls for bytes, cuts
 * them into frames, asks the callback for a reply and writes it back after the set delay. Finished
 * exchanges and frame times gather in two lists under one mutex, and a condition variable wakes
 * callers waiting for a count. The frame being assembled belongs to the peer thread alone and
 * needs no lock.
 */
#include "bench/controller_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "host/core/clock.h"
#include "protocol/frames.h"
#include "protocol/replies.h"

namespace bench {
namespace {

std::int64_t now_us() {
    return host::SteadyClock().now_us();
}

host::PseudoTerminal open_pty() {
    auto pty = host::PseudoTerminal::open();
    if (!pty) throw std::runtime_error(pty.reason());
    // The slave held open here: the master sees no hang-up while the program has no port.
    if (const host::Result<void> held = pty->hold_slave_open(); !held)
        throw std::runtime_error(held.reason());
    return std::move(*pty);
}

}  // namespace

// The thread starts last, once the terminal and the stop pipe it polls exist; a failure before
// that throws with no thread to join.
ControllerPeer::ControllerPeer(Answer answer, std::int64_t reply_delay_us)
    : answer_(std::move(answer)), delay_us_(reply_delay_us), pty_(open_pty()) {
    if (::pipe2(stop_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { run(); });
}

ControllerPeer::~ControllerPeer() {
    // One byte in the pipe ends a poll that has no timeout. The descriptors are closed only after
    // the join, since the thread polls them until then.
    [[maybe_unused]] ssize_t n = ::write(stop_[1], "x", 1);
    thread_.join();
    ::close(stop_[0]);
    ::close(stop_[1]);
}

std::vector<Exchange> ControllerPeer::wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    // After 10 s the list is returned as it is, so callers must check that it holds n entries.
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return done_.size() >= n; });
    return done_;
}

std::vector<std::int64_t> ControllerPeer::wait_for_frames(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return seen_.size() >= n; });
    return seen_;
}

std::size_t ControllerPeer::answered() {
    std::lock_guard lock(mutex_);
    return done_.size();
}

void ControllerPeer::clear() {
    std::lock_guard lock(mutex_);
    done_.clear();
    seen_.clear();
}

void ControllerPeer::run() {
    for (;;) {
        pollfd fds[2] = {{pty_.master_fd(), POLLIN, 0}, {stop_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const std::int64_t t = now_us();
        std::uint8_t buf[256];
        const ssize_t n = ::read(pty_.master_fd(), buf, sizeof buf);
        if (n > 0) take(buf, static_cast<std::size_t>(n), t);
    }
}

// Frames run from STX to ETX and one byte more, the checksum.
void ControllerPeer::take(const std::uint8_t* p, std::size_t n, std::int64_t now_us_) {
    for (std::size_t i = 0; i < n; ++i) {
        if (pending_.empty()) {
            if (p[i] != protocol::stx) continue;
            pending_since_us_ = now_us_;
        }
        pending_.push_back(p[i]);
        const std::size_t size = pending_.size();
        // The frame is whole when the byte before the newest is ETX: with STX, two bytes, ETX and
        // a checksum, that is at size 5, where index 3 holds ETX. The checksum's value is not
        // examined here.
        if (size < 2 || pending_[size - 2] != protocol::etx) continue;

        Exchange ex;
        ex.frame = std::move(pending_);
        pending_.clear();
        ex.frame_seen_us = pending_since_us_;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(ex.frame_seen_us);
        }
        changed_.notify_all();
        // Called without the mutex, so a slow callback does not block the waiting methods.
        const Bytes reply = answer_(ex.frame);
        if (!reply.empty()) {
            // The delay counts from the frame's first byte: seen at 1,000,000 us with a delay of
            // 5,000, the reply is due at 1,005,000, or at once if that has passed.
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                std::chrono::microseconds(ex.frame_seen_us + delay_us_)));
            ex.reply_start_us = now_us();
            [[maybe_unused]] ssize_t w = ::write(pty_.master_fd(), reply.data(), reply.size());
            ex.reply_done_us = now_us();
        }
        {
            // An exchange without a reply is stored too, its reply times left at 0, and counts in
            // wait_for.
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(ex));
        }
        changed_.notify_all();
    }
}

Bytes status_reply(char code, std::string_view azimuth, std::string_view elevation,
                   char el_status) {
    return protocol::encode(protocol::StatusReply{.code = code,
                                                  .name = "GALAXY 3  ",
                                                  .azimuth = std::string(azimuth),
                                                  .elevation = std::string(elevation),
                                                  .polarizer = "25",  // at H
                                                  .el_status = static_cast<std::uint8_t>(el_status),
                                                  .satellite_number = "01"});
}

Bytes name_reply(std::string_view index, std::string_view count, std::string_view name) {
    return protocol::encode(protocol::NameReply{
        .index = std::string(index), .count = std::string(count), .name = std::string(name)});
}

}  // namespace bench
