/*
 * Lets several clients share the one controller line. Received bytes become checked frames that
 * wait in the client's own queue, and one frame per client is with the line at a time: the next
 * goes when finished() or unsent() reports on the last. The line's callbacks carry a client's id,
 * not a pointer, since a result may come after the client has gone. detach() only marks a client
 * gone and on_due() erases it later, so references held further up the call stack stay good.
 */
#include "rotd/frame_server.h"

#include <algorithm>
#include <deque>

#include "protocol/replies.h"
#include "rotd/frame_intake.h"

namespace rotd {

struct FrameServer::Client {
    Client(std::uint64_t client_id, std::string peer_name, Send send_fn, std::uint8_t address,
           bool read_only)
        : id(client_id),
          peer(std::move(peer_name)),
          send(std::move(send_fn)),
          intake(address, read_only) {}

    struct Waiting {
        protocol::CommandFrame frame;
        std::int64_t arrived_us;
        bool refused = false;  // answered by the daemon, never sent
    };

    std::uint64_t id;
    std::string peer;
    Send send;
    FrameIntake intake;
    // A socket's: its connection, owned by the accepter; not used once the client is gone.
    host::TcpConnection* conn = nullptr;
    std::deque<Waiting> waiting;
    bool on_line = false;      // a frame of its own is on the line's queue or under way
    bool input_ended = false;  // it sends nothing more: it goes once it is answered
    bool gone = false;
    Counts counts;
    std::size_t drops_shown = 0;
};

namespace {

std::string count_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " frame client" : " frame clients");
}

}  // namespace

FrameServer::FrameServer(host::EventPump& pump, ControllerLine& line, LineObserver& observer,
                         bool read_only, const EventLog& log)
    : pump_(pump),
      line_(line),
      observer_(observer),
      read_only_(read_only),
      log_(log),
      self_reg_(pump, *this),
      accepter_(pump, max_frame_clients) {
    accepter_.on_accept([this](host::TcpConnection& conn) { accept(conn); });
    accepter_.on_close([this](host::TcpConnection& conn, const std::string& why) {
        // Gone clients are passed over because their old conn pointer could equal the address of a
        // newer connection.
        const auto it = std::find_if(clients_.begin(), clients_.end(),
                                     [&](const auto& c) { return c->conn == &conn && !c->gone; });
        if (it != clients_.end()) detach((*it)->id, why);
    });
    accepter_.on_full([this](const std::string& peer) {
        log_.line("frame client " + peer + " turned away: " + count_text(max_frame_clients) +
                  " already");
    });
}

FrameServer::~FrameServer() {
    for (const auto& c : clients_) line_.forget_client(c->id);
}

host::Result<void> FrameServer::listen(const host::HostPort& where) {
    // A Result tests false when it holds a failure, so this branch hands the failure on to the
    // caller.
    if (const host::Result<void> error = accepter_.listen(where); !error) return error;
    log_.line("controller frames on " + accepter_.address() + (read_only_ ? " (read-only)" : ""));
    return {};
}

std::size_t FrameServer::clients() const {
    return static_cast<std::size_t>(
        std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->gone; }));
}

// Gives null for a client that is gone but not yet erased, so a late callback stops there. Ids
// come from a counter and are not handed out again.
FrameServer::Client* FrameServer::find(std::uint64_t id) {
    for (const auto& c : clients_)
        if (c->id == id && !c->gone) return c.get();
    return nullptr;
}

void FrameServer::accept(host::TcpConnection& conn) {
    const std::uint64_t id =
        attach(conn.peer(), [&conn](std::string_view bytes) { conn.send(bytes); });
    find(id)->conn = &conn;
    conn.on_received([this, id](std::string_view bytes) { receive(id, bytes); });
    conn.on_input_ended([this, id] { input_ended(id); });
}

std::uint64_t FrameServer::attach(std::string peer, Send send) {
    const std::uint64_t id = next_id_++;
    clients_.push_back(std::make_unique<Client>(id, std::move(peer), std::move(send),
                                                line_.address(), read_only_));
    log_.line("frame client " + clients_.back()->peer + " connected, " + count_text(clients()));
    return id;
}

// The peer may have closed only its sending side and still be waiting for replies, so the client
// stays until its queue is empty and nothing of its own is on the line.
void FrameServer::input_ended(std::uint64_t id) {
    Client* c = find(id);
    if (!c) return;
    c->input_ended = true;
    close_if_answered(*c);
}

void FrameServer::close_if_answered(Client& c) {
    if (c.gone || !c.input_ended || c.on_line || !c.waiting.empty()) return;
    const std::string why = "closed by the peer, every reply sent";
    if (c.conn)
        c.conn->close(why);  // detaches it
    else
        detach(c.id, why);
}

void FrameServer::detach(std::uint64_t id, const std::string& why) {
    Client* c = find(id);
    if (!c) return;
    // Set first, so that clients() in the log line below already leaves this one out and a second
    // detach() finds nothing to do.
    c->gone = true;
    interest_changed();  // the gone client is let go on the next pass
    line_.forget_client(id);
    c->waiting.clear();
    log_.line(
        "frame client " + c->peer + " gone (" + why + "): " + std::to_string(c->counts.exchanged) +
        " frames exchanged, " + std::to_string(c->counts.dropped) + " dropped, " +
        std::to_string(c->counts.stray_bytes) + " bytes outside frames; " + count_text(clients()));
}

// Were drops_logged 3, calls 1 to 3 would log their reason, call 4 the notice, and later calls
// would only count. Stray bytes pass 0 for frames: they are logged but are no dropped frame.
void FrameServer::drop(Client& c, const std::string& why, std::uint64_t frames) {
    c.counts.dropped += frames;
    total_.dropped += frames;
    if (c.drops_shown > drops_logged) return;
    ++c.drops_shown;
    if (c.drops_shown > drops_logged) {
        log_.line("frame client " + c.peer + ": more dropped; counted, not logged, until it goes");
        return;
    }
    log_.line("frame client " + c.peer + ": dropped " + why);
}

void FrameServer::receive(std::uint64_t id, std::string_view bytes) {
    Client* found = find(id);
    if (!found) return;
    Client& c = *found;
    Intake in = c.intake.feed(bytes);
    const std::int64_t now = pump_.clock().now_us();
    if (in.stray_bytes > 0) {
        c.counts.stray_bytes += in.stray_bytes;
        total_.stray_bytes += in.stray_bytes;
        // Logged only when the bytes yielded nothing else: a frame cut short counts as stray bytes
        // too, and its own reason is logged below.
        if (in.dropped.empty() && in.frames.empty())
            drop(c, std::to_string(in.stray_bytes) + " bytes outside frames", 0);
    }
    for (const std::string& why : in.dropped) drop(c, "a frame: " + why);
    for (std::size_t i = 0; i < in.frames.size(); ++i) {
        protocol::CommandFrame& f = in.frames[i];
        // The frame on the line is not in waiting, so a client can have max_waiting_frames + 1
        // pending. Nothing is submitted until this loop ends, so one burst adds at most
        // max_waiting_frames even when the line is free.
        if (c.waiting.size() >= max_waiting_frames) {
            drop(c, protocol::command_name(f.code, f.data) + ": " +
                        std::to_string(max_waiting_frames) + " frames wait already");
            continue;
        }
        const bool refused = in.refused[i];
        // Told on arrival, ahead of this client's earlier frames still waiting. It comes after the
        // queue check, so a frame dropped there does not take the axes, and before f is moved
        // from.
        if (!refused && protocol::moves_axes(f.code, f.data))
            observer_.client_command(
                "frame client " + c.peer + " sent " + protocol::command_name(f.code, f.data),
                protocol::is_stop(f.code, f.data), now);
        c.waiting.push_back({std::move(f), now, refused});
    }
    submit_next(c);
}

// With a query, a refused command and a second query waiting, the first call submits the first
// query. Once that has ended, the next call answers the refusal itself and submits the second
// query.
void FrameServer::submit_next(Client& c) {
    // A refused frame is answered in its turn, behind the replies to the frames before it.
    while (!c.gone && !c.on_line && !c.waiting.empty() && c.waiting.front().refused) {
        const protocol::Bytes no =
            protocol::encode_refusal(line_.address(), c.waiting.front().frame.code);
        // Popped before the send, and gone is tested again on each turn, in case sending leads to
        // detach(), which clears the queue.
        c.waiting.pop_front();
        c.send(std::string(no.begin(), no.end()));
    }
    if (c.gone || c.on_line || c.waiting.empty()) {
        close_if_answered(c);
        return;
    }
    Client::Waiting w = std::move(c.waiting.front());
    c.waiting.pop_front();
    // Set before the hand-over: if a callback ran inside submit_client() and the flag were set
    // afterwards, it would stay true and the client's queue would stand still.
    c.on_line = true;
    const std::uint64_t id = c.id;
    LineRequest r;
    r.kind = RequestKind::client;
    r.code = w.frame.code;
    r.data = std::move(w.frame.data);
    r.client = id;
    r.arrived_us = w.arrived_us;
    // Read after the pop, so it is true only when no further frame of this client waits behind
    // this one.
    r.paced = c.waiting.empty();
    r.done = [this, id](const session::Result& result) { finished(id, result); };
    r.dropped = [this, id](const std::string& why) { unsent(id, why); };
    line_.submit_client(std::move(r));
}

void FrameServer::finished(std::uint64_t id, const session::Result& r) {
    // Where the dish is counts even when the client who asked has gone.
    observer_.observe(r, Sender::client, stamp_of(line_, pump_.clock()));
    Client* c = find(id);
    if (!c) return;
    c->on_line = false;
    // Each outcome counts as exchanged, including no answer or a failed port.
    ++c->counts.exchanged;
    ++total_.exchanged;
    // What a failed port delivered is not the controller's.
    if (r.outcome != session::Outcome::serial_error && !r.bytes.empty()) c->send(r.bytes);
    // The client still exists even if the send ended it, and submit_next() then submits nothing.
    submit_next(*c);
}

// The client is sent nothing for this frame; the drop is counted, and its next frame gets its
// turn.
void FrameServer::unsent(std::uint64_t id, const std::string& why) {
    Client* c = find(id);
    if (!c) return;
    c->on_line = false;
    drop(*c, "a frame unsent: " + why);
    submit_next(*c);
}

std::optional<std::int64_t> FrameServer::due_us() const {
    const bool any_gone =
        std::any_of(clients_.begin(), clients_.end(), [](const auto& c) { return c->gone; });
    // Zero asks for a pass at once; with no gone client there is nothing to wake for.
    return any_gone ? std::optional<std::int64_t>(0) : std::nullopt;
}

void FrameServer::on_due(std::int64_t) {
    // The one place clients are erased. detach() can run inside receive() or finished(), which
    // still hold a reference to the client.
    std::erase_if(clients_, [](const auto& c) { return c->gone; });
}

}  // namespace rotd
