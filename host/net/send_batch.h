#pragma once
// The answers of one wake-up written together. A server that answers each request as it reads
// it alternates reading and writing; here the connections served in one wake-up queue their
// answers (TcpConnection::queue) and are added, and right after the pump has handed out what
// was ready, this source writes them all. On loopback most of a write's cost is the system
// delivering it and waking the peer that waits for it, in the writer's time: so a large batch
// is written by a few threads at once, each taking the next connection in turn, while the
// pump's thread waits for them. Only the socket writes run on those threads; what follows from
// them (errors, the wait for room, closing) is done on the pump's thread afterwards, in the
// order the connections were added. A connection that closes meanwhile must be forgotten.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/core/event_pump.h"
#include "host/net/tcp_connection.h"

namespace host {

class SendBatch final : public Source {
  public:
    // helpers: threads that write beside the pump's own (0: the pump's thread alone); a batch
    // smaller than parallel_from is always written by the pump's thread alone.
    explicit SendBatch(EventPump& pump, unsigned helpers = 0, std::size_t parallel_from = 16);
    ~SendBatch() override;
    SendBatch(const SendBatch&) = delete;
    SendBatch& operator=(const SendBatch&) = delete;

    // The connection has queued output: it is written with the others after this wake-up.
    // Added once: when its first bytes are queued (pending_output() was 0 before).
    void add(TcpConnection& conn);
    // The connection goes: nothing of it is written here any more.
    void forget(const TcpConnection& conn);
    // Writes every connection's queued output now.
    void flush();
    std::size_t waiting() const { return waiting_.size(); }
    // How many batches were written with the helpers (for tests).
    std::uint64_t parallel_batches() const { return parallel_batches_; }

    std::optional<std::int64_t> due_us() const override;
    void on_due(std::int64_t now_us) override;
    bool tells_changes() const override { return true; }

  private:
    void helper();
    // Writes writing_[i] for the next free i until none is left.
    void write_shared();

    std::vector<TcpConnection*> waiting_;
    std::vector<TcpConnection*> writing_;  // kept: no allocation per wake-up
    std::size_t parallel_from_;
    std::uint64_t parallel_batches_ = 0;

    // The helpers' side: a new batch is a new round; each helper counts itself done.
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::uint64_t round_ = 0;
    std::size_t next_ = 0;  // the next entry of writing_ to write, under mutex_
    unsigned helpers_done_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> helpers_;

    SourceRegistration reg_;  // last: registered once the rest is ready
};

}  // namespace host
