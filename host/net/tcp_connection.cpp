#include "host/net/tcp_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

TcpConnection::TcpConnection(UniqueFd fd, std::string peer, std::size_t output_limit)
    : fd_(std::move(fd)), peer_(std::move(peer)), output_limit_(output_limit) {
    // The system's own buffer for the peer no larger than ours, so that a peer that does not
    // read is found out after a bounded amount, not after megabytes.
    const int size = static_cast<int>(output_limit_);
    if (fd_) ::setsockopt(fd_.get(), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

short TcpConnection::poll_events() const {
    const short in = input_done_ ? 0 : POLLIN;
    return static_cast<short>(out_.empty() || queued_ ? in : in | POLLOUT);
}

void TcpConnection::send(std::string_view bytes) {
    if (!fd_ || bytes.empty()) return;
    out_.append(bytes);
    flush_queued();
}

void TcpConnection::queue(std::string_view bytes) {
    if (!fd_ || bytes.empty()) return;
    // Bytes that wait for room already keep the wait for room.
    if (out_.empty()) queued_ = true;
    out_.append(bytes);
    if (out_.size() > output_limit_) flush_queued();  // cut off there, unless it drains
}

void TcpConnection::flush_queued() {
    if (!fd_) return;
    queued_ = false;
    if (!flush()) return;
    if (out_.size() > output_limit_) {
        end("cut off: more than " + std::to_string(output_limit_) +
            " bytes of replies wait unread");
        return;
    }
    if (!out_.empty()) interest_changed();  // room for output is waited for now
}

void TcpConnection::close(const std::string& why) {
    if (!fd_) return;
    flush();
    if (fd_) end(why);
}

void TcpConnection::write_out() {
    written_ = 0;
    while (fd_ && written_ < out_.size()) {
        const ssize_t n = ::send(fd_.get(), out_.data() + written_, out_.size() - written_,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;  // flush_queued() meets the same again and tells it
    }
}

void TcpConnection::finish_write() {
    out_.erase(0, std::exchange(written_, 0));
    flush_queued();
}

bool TcpConnection::flush() {
    queued_ = false;
    while (!out_.empty()) {
        const ssize_t n = ::send(fd_.get(), out_.data(), out_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        end(n < 0 ? std::strerror(errno) : "write failed");
        return false;
    }
    return true;
}

void TcpConnection::end(const std::string& why) {
    fd_.reset();
    out_.clear();
    queued_ = false;
    written_ = 0;
    interest_changed();
    if (closed_) closed_(why);
}

void TcpConnection::on_ready(short revents) {
    if (!fd_) return;
    if ((revents & POLLOUT) && !flush()) return;
    if (input_done_) {
        // Nothing more to read: only a connection gone both ways (or failed) is news.
        if (revents & (POLLHUP | POLLERR)) end("closed by the peer");
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[read_chunk];
        const ssize_t n = ::recv(fd_.get(), buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            if (active_) active_();
            if (received_) received_(std::string_view(buf, static_cast<std::size_t>(n)));
            return;
        }
        if (n == 0) {
            if (!input_ended_) {
                end("closed by the peer");
                return;
            }
            input_done_ = true;
            input_ended_();
            return;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return;
        end(std::strerror(errno));
    }
}

}  // namespace host
