#pragma once
// A man in the middle of the controller line, for the tests: it listens on a loopback port
// that the daemon reaches as tcp://127.0.0.1:PORT and relays every byte to the simulator's
// TCP line and back, on a thread of its own. It keeps every frame the daemon sent and every
// reply, with the status replies decoded (only those that pass every check: they tell what
// the dish really had), and it can change one status reply by a rule the test gives.
//
// Replies are cut out of the stream as the daemon would want them cut: bytes that cannot
// begin a reply go through at once, a reply is held until it is whole (or 0.3 s have passed)
// and then sent on. Nothing is dropped, reordered or added, except the one reply a rule
// changes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/core/unique_fd.h"
#include "protocol/replies.h"

namespace rotd::testing {

struct Traffic {
    enum class From { daemon, controller };
    From from = From::daemon;
    std::int64_t at_us = 0;  // the steady clock's, when the proxy relayed it
    // A whole frame of the daemon's, or a reply (or stray bytes) of the controller's, as the
    // daemon got it.
    std::string bytes;
    // A status reply that passed every check, as the controller sent it (before any change).
    std::optional<protocol::StatusReply> status;
    bool altered = false;

    bool is_jog() const { return from == From::daemon && bytes.size() == 11 && bytes[2] == '3'; }
    char jog_letter() const { return is_jog() ? bytes[3] : '\0'; }
};

// The frame that armed a rule, and the first good status reply after it (to a jog: the dish
// when the jog came).
struct Armed {
    std::string frame;
    std::optional<protocol::StatusReply> first_reply;
};

// "Of the status replies to come after the first frame that `after` takes, the nth that
// `when` takes is changed by `change`", re-encoded with its checksum right, or with the bytes
// changed and the old checksum left (keep_old_checksum).
struct ReplyRule {
    std::function<bool(std::string_view frame)> after;
    std::function<bool(const protocol::StatusReply&)> when = [](const auto&) { return true; };
    int nth = 1;
    std::function<void(protocol::StatusReply& reply, const Armed& armed)> change;
    bool keep_old_checksum = false;
};

class ReplyProxy {
  public:
    // upstream_port: the simulator's TCP line on 127.0.0.1.
    explicit ReplyProxy(int upstream_port);
    ~ReplyProxy();
    ReplyProxy(const ReplyProxy&) = delete;
    ReplyProxy& operator=(const ReplyProxy&) = delete;

    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    std::string url() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

    // Arms a rule; it changes one reply, once.
    void alter_once(ReplyRule rule);
    // The changed reply as the daemon got it, once the rule has fired.
    std::optional<Traffic> altered_reply() const;

    // Everything relayed so far, in order.
    std::vector<Traffic> traffic() const;
    std::vector<Traffic> jogs() const;

  private:
    void run(const std::stop_token& stop);
    void take_client();
    void from_daemon(std::string_view bytes);
    void from_controller(std::string_view bytes);
    // Sends what of the controller's bytes is ready (all of it when flush).
    void cut_replies(bool flush);
    void to_daemon(std::string bytes, std::optional<protocol::StatusReply> status);
    void record(Traffic t);
    void drop_client();

    int upstream_port_;
    host::UniqueFd listener_;
    int port_ = 0;
    host::UniqueFd daemon_, controller_;

    // The relay thread's own.
    std::string frame_part_;  // the daemon's frame not yet whole
    std::string reply_part_;  // the controller's bytes held
    std::int64_t held_since_us_ = 0;

    mutable std::mutex mutex_;  // guards what follows
    std::vector<Traffic> traffic_;
    std::optional<ReplyRule> rule_;
    std::optional<Armed> armed_;
    int replies_since_armed_ = 0;
    std::optional<Traffic> altered_;

    std::jthread thread_;  // last: it stops and is joined before the rest goes
};

}  // namespace rotd::testing
