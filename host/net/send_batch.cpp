#include "host/net/send_batch.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>

namespace host {

SendBatch::SendBatch(EventPump& pump, unsigned helpers, std::size_t parallel_from)
    : parallel_from_(std::max<std::size_t>(1, parallel_from)), reg_(pump, *this) {
    // The helpers take no signals: every signal stays the pump's thread's to handle.
    sigset_t all, before;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &before);
    for (unsigned i = 0; i < helpers; ++i) helpers_.emplace_back([this] { helper(); });
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

SendBatch::~SendBatch() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : helpers_) t.join();
}

void SendBatch::add(TcpConnection& conn) {
    waiting_.push_back(&conn);
    if (waiting_.size() == 1) interest_changed();
}

void SendBatch::forget(const TcpConnection& conn) {
    std::erase(waiting_, &conn);
    std::replace(writing_.begin(), writing_.end(), const_cast<TcpConnection*>(&conn),
                 static_cast<TcpConnection*>(nullptr));
}

void SendBatch::write_shared() {
    for (;;) {
        std::size_t i = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (next_ >= writing_.size()) return;
            i = next_++;
        }
        writing_[i]->write_out();
    }
}

void SendBatch::helper() {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || round_ != seen; });
            if (stopping_) return;
            seen = round_;
        }
        write_shared();
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++helpers_done_;
        }
        done_.notify_one();
    }
}

void SendBatch::flush() {
    // A write may close a connection, and its owner then forgets it (a null here): work on
    // the batch as taken; what is added meanwhile waits for the next flush.
    writing_.swap(waiting_);
    waiting_.clear();
    if (!helpers_.empty() && writing_.size() >= parallel_from_) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            next_ = 0;
            helpers_done_ = 0;
            ++round_;
        }
        work_.notify_all();
        write_shared();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            done_.wait(lock, [&] { return helpers_done_ == helpers_.size(); });
        }
        ++parallel_batches_;
        // Written as far as the sockets took it; the rest, and what follows, here.
        for (std::size_t i = 0; i < writing_.size(); ++i)
            if (TcpConnection* c = writing_[i]) c->finish_write();
    } else {
        for (std::size_t i = 0; i < writing_.size(); ++i)
            if (TcpConnection* c = writing_[i]) c->flush_queued();
    }
    writing_.clear();
}

std::optional<std::int64_t> SendBatch::due_us() const {
    if (waiting_.empty()) return std::nullopt;
    return std::int64_t{0};  // at once: after the ready descriptors of this wake-up
}

void SendBatch::on_due(std::int64_t /*now_us*/) {
    flush();
}

}  // namespace host
