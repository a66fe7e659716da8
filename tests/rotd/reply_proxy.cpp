#include "tests/rotd/reply_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>

#include "host/testing/child_process.h"
#include "protocol/frames.h"

namespace rotd::testing {
namespace {

constexpr std::int64_t hold_limit_us = 300'000;
constexpr std::uint8_t controller_address = 49;

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

bool send_all(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void no_delay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A whole reply from the controller's address: its length when the bytes begin with one.
std::optional<std::size_t> whole_reply(std::string_view b) {
    if (b.size() < 3 || static_cast<std::uint8_t>(b[1]) != controller_address) return {};
    const char code = b[2];
    if (b.size() >= protocol::offline_reply_length &&
        protocol::is_whole_short_answer(protocol::as_bytes(b.substr(0, 6)), controller_address,
                                        code))
        return protocol::offline_reply_length;
    const auto length = protocol::reply_length(code);
    if (!length || b.size() < *length) return {};
    if (!protocol::reply_well_formed(code, protocol::as_bytes(b.substr(0, *length)))) return {};
    return *length;
}

// Whether the bytes could still become a whole reply as more come.
bool may_become_reply(std::string_view b) {
    if (b.size() >= 2 && static_cast<std::uint8_t>(b[1]) != controller_address) return false;
    if (b.size() < 3) return true;
    const auto length = protocol::reply_length(b[2]);
    return length && b.size() < *length;
}

}  // namespace

ReplyProxy::ReplyProxy(int upstream_port) : upstream_port_(upstream_port) {
    listener_ = host::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    if (!listener_ || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(listener_.get(), 2) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return;
    port_ = ntohs(a.sin_port);
    thread_ = std::jthread([this](const std::stop_token& stop) { run(stop); });
}

ReplyProxy::~ReplyProxy() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void ReplyProxy::alter_once(ReplyRule rule) {
    const std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
    armed_.reset();
    replies_since_armed_ = 0;
    altered_.reset();
}

std::optional<Traffic> ReplyProxy::altered_reply() const {
    const std::lock_guard lock(mutex_);
    return altered_;
}

std::vector<Traffic> ReplyProxy::traffic() const {
    const std::lock_guard lock(mutex_);
    return traffic_;
}

std::vector<Traffic> ReplyProxy::jogs() const {
    std::vector<Traffic> out;
    for (Traffic& t : traffic())
        if (t.is_jog()) out.push_back(std::move(t));
    return out;
}

// Each wait is short, so that the thread sees a stop within 20 ms.
void ReplyProxy::run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        pollfd fds[3] = {{listener_.get(), POLLIN, 0},
                         {daemon_ ? daemon_.get() : -1, POLLIN, 0},
                         {controller_ ? controller_.get() : -1, POLLIN, 0}};
        const int n = ::poll(fds, 3, 20);
        char buf[4096];
        if (n > 0 && (fds[0].revents & POLLIN)) take_client();
        if (n > 0 && daemon_ && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(daemon_.get(), buf, sizeof buf, 0);
            if (got <= 0)
                drop_client();
            else
                from_daemon({buf, static_cast<std::size_t>(got)});
        }
        if (n > 0 && controller_ && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::recv(controller_.get(), buf, sizeof buf, 0);
            if (got <= 0)
                drop_client();
            else
                from_controller({buf, static_cast<std::size_t>(got)});
        }
        if (!reply_part_.empty() && host::testing::steady_now_us() - held_since_us_ > hold_limit_us)
            cut_replies(true);
    }
}

// A new daemon connection takes the line over, as the simulator's own TCP line does.
void ReplyProxy::take_client() {
    host::UniqueFd fd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd) return;
    drop_client();
    host::UniqueFd up(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in a = loopback(upstream_port_);
    if (!up || ::connect(up.get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) return;
    no_delay(fd.get());
    no_delay(up.get());
    daemon_ = std::move(fd);
    controller_ = std::move(up);
}

void ReplyProxy::drop_client() {
    daemon_.reset();
    controller_.reset();
    frame_part_.clear();
    reply_part_.clear();
}

void ReplyProxy::from_daemon(std::string_view bytes) {
    if (controller_ && !send_all(controller_.get(), bytes)) {
        drop_client();
        return;
    }
    // The daemon's frames: STX to ETX, and the checksum after it.
    frame_part_.append(bytes);
    for (;;) {
        const auto start = frame_part_.find(static_cast<char>(protocol::stx));
        if (start == std::string::npos) {
            frame_part_.clear();
            return;
        }
        const auto end = frame_part_.find(static_cast<char>(protocol::etx), start);
        if (end == std::string::npos || end + 1 >= frame_part_.size()) {
            frame_part_.erase(0, start);
            return;
        }
        Traffic t;
        t.from = Traffic::From::daemon;
        t.at_us = host::testing::steady_now_us();
        t.bytes = frame_part_.substr(start, end + 2 - start);
        frame_part_.erase(0, end + 2);
        const std::lock_guard lock(mutex_);
        if (rule_ && !armed_ && !altered_ && rule_->after(t.bytes)) armed_ = Armed{t.bytes, {}};
        traffic_.push_back(std::move(t));
    }
}

void ReplyProxy::from_controller(std::string_view bytes) {
    if (reply_part_.empty()) held_since_us_ = host::testing::steady_now_us();
    reply_part_.append(bytes);
    cut_replies(false);
}

void ReplyProxy::cut_replies(bool flush) {
    while (!reply_part_.empty()) {
        std::string_view rest = reply_part_;
        if (static_cast<std::uint8_t>(rest[0]) != protocol::stx) {
            // Up to the next STX: nothing that begins a reply.
            const auto next = rest.find(static_cast<char>(protocol::stx), 1);
            const std::size_t n = next == std::string_view::npos ? rest.size() : next;
            to_daemon(reply_part_.substr(0, n), std::nullopt);
            reply_part_.erase(0, n);
            continue;
        }
        if (const auto length = whole_reply(rest)) {
            std::string reply = reply_part_.substr(0, *length);
            std::optional<protocol::StatusReply> status;
            if (*length == protocol::status_reply_length)
                if (auto d = protocol::decode_status(reply)) status = *d;
            reply_part_.erase(0, *length);
            to_daemon(std::move(reply), std::move(status));
            continue;
        }
        if (may_become_reply(rest) && !flush) break;
        // Not a reply after all: the STX goes on as a stray byte, and the rest is looked at.
        to_daemon(reply_part_.substr(0, 1), std::nullopt);
        reply_part_.erase(0, 1);
    }
    held_since_us_ = host::testing::steady_now_us();
}

void ReplyProxy::to_daemon(std::string bytes, std::optional<protocol::StatusReply> status) {
    Traffic t;
    t.from = Traffic::From::controller;
    t.at_us = host::testing::steady_now_us();
    t.status = status;
    {
        const std::lock_guard lock(mutex_);
        if (status && armed_ && !armed_->first_reply) armed_->first_reply = status;
        if (status && armed_ && !altered_ && rule_->when(*status) &&
            ++replies_since_armed_ == rule_->nth) {
            protocol::StatusReply changed = *status;
            rule_->change(changed, *armed_);
            const protocol::Bytes encoded = protocol::encode(changed);
            std::string out(encoded.begin(), encoded.end());
            if (rule_->keep_old_checksum) out.back() = bytes.back();
            bytes = std::move(out);
            t.altered = true;
        }
        t.bytes = bytes;
        if (t.altered) altered_ = t;
        traffic_.push_back(t);
    }
    if (daemon_ && !send_all(daemon_.get(), bytes)) drop_client();
}

}  // namespace rotd::testing
