#pragma once
// A serial-to-network server for the tests, on a loopback port of its own (the system picks
// a free one), served by the test's event pump: one client at a time (a new one takes over
// from the one before), and what it does is
// laid down by the test. ComPortScript below plays an RFC 2217 server on it, with the answers
// the test wants, including the ones a real server will not give on demand.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/tcp_accepter.h"

namespace net_testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

class ScriptedServer final : public host::Source {
  public:
    // Listens on 127.0.0.1 (AF_INET) or ::1 (AF_INET6); listening() is false when the
    // machine has no such loopback address.
    explicit ScriptedServer(host::EventPump& pump, int family = AF_INET)
        : pump_(pump), family_(family), accepter_(pump, 1), reg_(pump, *this) {
        // One at a time: a new client takes over, as "kick old user" does.
        accepter_.on_full([this](const std::string&) { close_client(); });
        accepter_.on_accept([this](host::TcpConnection& conn) { accept(conn); });
        accepter_.on_close([this](host::TcpConnection& conn, const std::string&) {
            if (&conn != client_) return;
            client_ = nullptr;
            ++clients_gone_;
        });
        (void)accepter_.listen({family == AF_INET6 ? "::1" : "127.0.0.1", 0});
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    bool listening() const { return accepter_.listening(); }
    std::uint16_t port() const { return static_cast<std::uint16_t>(accepter_.port()); }
    std::string url(const std::string& scheme) const {
        const std::string host = family_ == AF_INET6 ? "[::1]" : "127.0.0.1";
        return scheme + "://" + host + ":" + std::to_string(port());
    }

    // What the server does when a client comes, and with what the client sends (every
    // byte so far, and the new ones).
    std::function<void(ScriptedServer&)> on_accept;
    std::function<void(ScriptedServer&, std::span<const std::uint8_t> fresh)> on_receive;

    void send(std::span<const std::uint8_t> bytes) {
        if (!client_) return;
        if (!later_.empty()) {  // after what is still to come
            later_.push_back({later_.back().at_us, Bytes(bytes.begin(), bytes.end())});
            return;
        }
        client_->send(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Bytes sent a moment after the ones before them, so that the client reads them apart.
    void send_later(Bytes bytes, std::int64_t after_us) {
        later_.push_back({pump_.clock().now_us() + after_us, std::move(bytes)});
    }
    void close_client() {
        if (client_) client_->close("closed by the script");  // counted by on_close
    }

    bool accepted() const { return clients_ > 0; }
    int clients() const { return clients_; }
    int clients_gone() const { return clients_gone_; }
    bool client_connected() const { return client_ != nullptr; }
    const Bytes& received() const { return received_; }

    std::optional<std::int64_t> due_us() const override {
        if (later_.empty()) return std::nullopt;
        return later_.front().at_us;
    }
    void on_due(std::int64_t now_us) override {
        while (!later_.empty() && later_.front().at_us <= now_us) {
            const Bytes b = std::move(later_.front().bytes);
            later_.erase(later_.begin());
            std::vector<Later> rest = std::move(later_);
            later_.clear();
            send(b);
            later_ = std::move(rest);
        }
    }

  private:
    struct Later {
        std::int64_t at_us;
        Bytes bytes;
    };

    void accept(host::TcpConnection& conn) {
        const int one = 1;
        ::setsockopt(conn.poll_fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        received_.clear();
        later_.clear();
        client_ = &conn;
        ++clients_;
        conn.on_received([this, &conn](std::string_view bytes) {
            if (&conn != client_) return;
            const std::size_t at = received_.size();
            received_.insert(received_.end(), bytes.begin(), bytes.end());
            if (on_receive) on_receive(*this, std::span(received_).subspan(at));
        });
        if (on_accept) on_accept(*this);
    }

    host::EventPump& pump_;
    int family_;
    host::TcpAccepter accepter_;
    host::TcpConnection* client_ = nullptr;  // the accepter's, while it is open
    Bytes received_;
    std::vector<Later> later_;
    int clients_ = 0, clients_gone_ = 0;
    host::SourceRegistration reg_;
};

// The pieces of a Telnet stream from the client, read here independently of the code under
// test: data bytes, and commands with their option and subnegotiation body.
struct TelnetUnit {
    enum Kind { data, verb, sub } kind;
    std::uint8_t code;    // the data byte, the verb (251-254) or the subnegotiation's option
    std::uint8_t option;  // of a verb
    Bytes body;           // of a subnegotiation, undoubled
};

// Whole units only: an incomplete one at the end is left for the next call.
inline std::vector<TelnetUnit> telnet_units(std::span<const std::uint8_t> s) {
    std::vector<TelnetUnit> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != 0xFF) {
            out.push_back({TelnetUnit::data, s[i], 0, {}});
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) break;
        const std::uint8_t c = s[i + 1];
        if (c == 0xFF) {
            out.push_back({TelnetUnit::data, 0xFF, 0, {}});
            i += 2;
        } else if (c >= 251 && c <= 254) {
            if (i + 2 >= s.size()) break;
            out.push_back({TelnetUnit::verb, c, s[i + 2], {}});
            i += 3;
        } else if (c == 250) {
            if (i + 2 >= s.size()) break;
            TelnetUnit u{TelnetUnit::sub, s[i + 2], 0, {}};
            std::size_t j = i + 3;
            bool whole = false;
            while (j + 1 < s.size()) {
                if (s[j] == 0xFF && s[j + 1] == 0xFF) {
                    u.body.push_back(0xFF);
                    j += 2;
                } else if (s[j] == 0xFF && s[j + 1] == 240) {
                    whole = true;
                    j += 2;
                    break;
                } else {
                    u.body.push_back(s[j++]);
                }
            }
            if (!whole) break;
            out.push_back(std::move(u));
            i = j;
        } else {
            i += 2;  // another two-byte command
        }
    }
    return out;
}

// An RFC 2217 server on a ScriptedServer. By default it offers DO COM-PORT-OPTION and both
// ways of BINARY at once, answers every line setting with the value asked for, and answers
// nothing else (no PURGE, DTR or RTS answer, as some servers do). Data bytes from the client
// are collected in data(); the test sends data to it with send_data().
class ComPortScript {
  public:
    explicit ComPortScript(ScriptedServer& server) : server_(server) {
        server.on_accept = [this](ScriptedServer& s) {
            units_seen_ = 0;
            data_.clear();
            settings_.clear();
            if (!greeting.empty()) s.send(greeting);
            if (close_after_greeting) {
                s.close_client();
                return;
            }
            if (silent) return;
            Bytes offer = {0xFF, refuse_com_port ? std::uint8_t{254} : std::uint8_t{253},
                           44,   0xFF,
                           251,  0,
                           0xFF, 253,
                           0};
            s.send(offer);
        };
        server.on_receive = [this](ScriptedServer& s, std::span<const std::uint8_t>) {
            const auto units = telnet_units(s.received());
            for (std::size_t i = units_seen_; i < units.size(); ++i) take(s, units[i]);
            units_seen_ = units.size();
        };
    }

    // Sent to each client before anything else (a server's text, say).
    Bytes greeting;
    bool close_after_greeting = false;
    bool silent = false;  // never takes part in the negotiation
    bool refuse_com_port = false;
    // The value answered to a sub-command (1 baud ... 12 purge), in place of the one asked
    // for; an empty value answers nothing.
    std::map<std::uint8_t, Bytes> answer_with;
    // Which sub-commands are answered (with the value asked for, unless answer_with says);
    // by default the five line settings: rate, data size, parity, stop size, flow control.
    bool answer_all = false;
    // Answers are split inside their subnegotiation and the second part sent a moment later.
    bool split_answers = false;
    // Called for each data byte from the client, after it is added to data().
    std::function<void(ComPortScript&)> on_data;

    // The sub-commands received, in order, with their values.
    std::vector<std::pair<std::uint8_t, Bytes>> settings() const { return settings_; }
    const Bytes& data() const { return data_; }
    void clear_data() { data_.clear(); }
    // Data to the client, IAC doubled.
    void send_data(const Bytes& bytes) {
        Bytes out;
        for (std::uint8_t b : bytes) {
            out.push_back(b);
            if (b == 0xFF) out.push_back(0xFF);
        }
        server_.send(out);
    }
    // A notification from the server: sub-command (server code) and value.
    void notify(std::uint8_t code, const Bytes& value) { send_sub(server_, code, value, false); }

  private:
    void take(ScriptedServer& s, const TelnetUnit& u) {
        if (u.kind == TelnetUnit::data) {
            data_.push_back(u.code);
            if (on_data) on_data(*this);
            return;
        }
        if (u.kind != TelnetUnit::sub || u.code != 44 || u.body.empty()) return;
        const std::uint8_t cmd = u.body[0];
        const Bytes value(u.body.begin() + 1, u.body.end());
        settings_.emplace_back(cmd, value);
        const bool line_setting = cmd >= 1 && cmd <= 4;
        const bool flow = cmd == 5 && !value.empty() && value[0] >= 1 && value[0] <= 3;
        if (!(answer_all || line_setting || flow)) return;
        Bytes answer = value;
        if (auto it = answer_with.find(cmd); it != answer_with.end()) answer = it->second;
        if (answer.empty()) return;
        send_sub(s, static_cast<std::uint8_t>(cmd + 100), answer, split_answers);
    }
    static void send_sub(ScriptedServer& s, std::uint8_t code, const Bytes& value, bool split) {
        Bytes out = {0xFF, 250, 44, code};
        for (std::uint8_t b : value) {
            out.push_back(b);
            if (b == 0xFF) out.push_back(0xFF);
        }
        out.push_back(0xFF);
        out.push_back(240);
        if (!split) {
            s.send(out);
            return;
        }
        const std::size_t half = out.size() / 2;
        s.send(std::span(out).first(half));
        s.send_later(Bytes(out.begin() + static_cast<std::ptrdiff_t>(half), out.end()),
                     20 * host::us_per_ms);
    }

    ScriptedServer& server_;
    std::size_t units_seen_ = 0;
    Bytes data_;
    std::vector<std::pair<std::uint8_t, Bytes>> settings_;
};

}  // namespace net_testing
