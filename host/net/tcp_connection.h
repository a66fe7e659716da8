#pragma once
// One TCP connection on the event pump, non-blocking both ways. What comes in is handed over
// as it comes (a bounded amount each wake-up, so that one busy peer does not hold up the
// others); what goes out is written at once as far as the system takes it, and the rest waits
// for the socket to drain. A peer that does not read what it is sent is cut off once more than
// the output limit waits for it: nobody else waits on it, and it costs bounded memory.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "host/core/event_pump.h"
#include "host/core/unique_fd.h"

namespace host {

class TcpConnection final : public Source {
  public:
    using Received = std::function<void(std::string_view bytes)>;
    // Why it ended: "closed by the peer", "cut off: ...", the system's reason.
    using Closed = std::function<void(const std::string& why)>;
    // The peer has sent all it will (it shut its side down, as "printf ... | nc -N" does).
    using InputEnded = std::function<void()>;

    static constexpr std::size_t default_output_limit = 64 * 1024;
    static constexpr std::size_t read_chunk = 4096;

    TcpConnection(UniqueFd fd, std::string peer, std::size_t output_limit = default_output_limit);
    ~TcpConnection() override = default;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;

    void on_received(Received f) { received_ = std::move(f); }
    void on_closed(Closed f) { closed_ = std::move(f); }
    // With this set, the end of the peer's input no longer closes the connection: reading
    // stops, writing goes on, and the owner closes it when the replies still due are sent.
    // Without it, the end of the input closes the connection ("closed by the peer").
    void on_input_ended(InputEnded f) { input_ended_ = std::move(f); }
    // Told each time bytes come in, before on_received (the accepter's, to know who is idle).
    void on_active(std::function<void()> f) { active_ = std::move(f); }

    // Queues the bytes and writes what the socket takes now. Nothing happens once closed.
    void send(std::string_view bytes);
    // Queues the bytes without writing them: they go out with the next send() or
    // flush_queued() (see SendBatch, which writes the answers of one wake-up together).
    void queue(std::string_view bytes);
    // Writes what queue() left waiting, as send() does.
    void flush_queued();
    // flush_queued() in two halves, for writing many connections' output on several threads:
    // write_out() only writes what it can of the output to the socket (it touches nothing but
    // this connection's socket and output, and calls nothing); finish_write(), on the pump's
    // thread once no write_out() runs, takes the written bytes off and does the rest of
    // flush_queued(): the time-outs, errors and the wait for room.
    void write_out();
    void finish_write();
    // Writes what is still waiting (as far as it goes without waiting), then closes.
    void close(const std::string& why);

    bool is_open() const { return static_cast<bool>(fd_); }
    bool input_ended() const { return input_done_; }
    const std::string& peer() const { return peer_; }
    std::size_t pending_output() const { return out_.size(); }

    int poll_fd() const override { return fd_.get(); }
    short poll_events() const override;
    void on_ready(short revents) override;
    bool tells_changes() const override { return true; }

  private:
    // Writes what the socket takes; false (after closing) when the socket failed.
    bool flush();
    void end(const std::string& why);

    UniqueFd fd_;
    std::string peer_;
    std::size_t output_limit_;
    std::string out_;
    Received received_;
    Closed closed_;
    InputEnded input_ended_;
    std::function<void()> active_;
    bool input_done_ = false;
    bool queued_ = false;      // out_ holds bytes not yet tried: no wait for room on their account
    std::size_t written_ = 0;  // by write_out(), not yet taken off out_
};

}  // namespace host
