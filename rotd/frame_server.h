#pragma once
// The daemon's frame port: a client there sees the controller itself. It writes command
// frames and reads the replies, as on the serial line, so the control panel and the service
// terminal run beside the daemon through a network port name (tcp://127.0.0.1:4534).
//
// Each well-formed frame (frame_intake.h) becomes one exchange on the line (controller_line.h),
// and every byte that came for it goes back to that client alone; nothing comes back when the
// controller does not answer, so the client's own time-out speaks. What each exchange brought
// is told to the line's observer (line_observer.h), as the daemon's own are, and a command for
// the axes is told to it before the frame goes out. A client has one frame on the line's
// queue at a time and a few more waiting here; clients take turns, one that paces itself
// before those that send ahead (controller_line.h), and a client that sends faster than its
// replies come has what is beyond those few dropped. A client that goes leaves nothing behind:
// its half frame, its waiting frames, the reply on its way. A client that only shuts its
// sending side (it has said all it will) is sent the replies still due to it, and then the
// connection is closed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/tcp_accepter.h"
#include "rotd/controller_line.h"
#include "rotd/event_log.h"
#include "rotd/line_observer.h"

namespace rotd {

inline constexpr std::size_t max_frame_clients = 16;
// Frames of one client waiting behind the one on the line's queue.
inline constexpr std::size_t max_waiting_frames = 4;
// Dropped frames logged one by one for each client; after that they are counted.
inline constexpr std::size_t drops_logged = 8;

class FrameServer final : public host::Source {
  public:
    struct Counts {
        std::uint64_t exchanged = 0;  // frames that went on the line
        std::uint64_t dropped = 0;    // frames not sent: malformed, read-only, too many, stale
        std::uint64_t stray_bytes = 0;
    };

    FrameServer(host::EventPump& pump, ControllerLine& line, LineObserver& observer, bool read_only,
                const EventLog& log);
    ~FrameServer() override;
    FrameServer(const FrameServer&) = delete;
    FrameServer& operator=(const FrameServer&) = delete;

    host::Result<void> listen(const host::HostPort& where);
    int port() const { return accepter_.port(); }
    std::size_t clients() const;
    const Counts& counts() const { return total_; }

    // A client by any other road than the listener (the tests): `send` takes what goes back
    // to it. Each accepted connection is attached so, with its socket's send.
    using Send = std::function<void(std::string_view bytes)>;
    std::uint64_t attach(std::string peer, Send send);
    void receive(std::uint64_t id, std::string_view bytes);
    // The client sends no more; it goes once its replies are sent.
    void input_ended(std::uint64_t id);
    void detach(std::uint64_t id, const std::string& why);

    // Closed connections are let go here, outside their own callbacks.
    std::optional<std::int64_t> due_us() const override;
    void on_due(std::int64_t now_us) override;
    bool tells_changes() const override { return true; }

  private:
    struct Client;
    void accept(host::TcpConnection& conn);
    void drop(Client& c, const std::string& why, std::uint64_t frames = 1);
    void submit_next(Client& c);
    void close_if_answered(Client& c);
    void finished(std::uint64_t id, const session::Result& r);
    void unsent(std::uint64_t id, const std::string& why);
    Client* find(std::uint64_t id);

    host::EventPump& pump_;
    ControllerLine& line_;
    LineObserver& observer_;
    bool read_only_;
    const EventLog& log_;
    std::vector<std::unique_ptr<Client>> clients_;
    host::SourceRegistration self_reg_;  // after the clients: the pump asks for the due time
    host::TcpAccepter accepter_;         // before the clients go: their sockets close first
    std::uint64_t next_id_ = 1;
    Counts total_;
};

}  // namespace rotd
