/*
 * Writes the traffic to a text file, received bytes at once and sent bytes gathered until the
 * reply is over, so that a reply sent in pieces makes one line with the time of its first piece.
 * Received bytes end a pending reply first, which keeps the lines in order.
 */
#include "sim/wire_log.h"

#include "host/core/regular_file.h"

namespace sim {

host::Result<void> WireLog::open(const std::string& path, std::int64_t start_us) {
    start_us_ = start_us;
    if (path.empty()) return {};
    host::FileError e;
    file_ = host::open_regular_file_for_append(path, e);
    if (!file_) return host::Result<void>::failure("cannot open " + path + ": " + e.reason());
    return {};
}

void WireLog::received(std::span<const std::uint8_t> bytes, std::int64_t now_us) {
    reply_done();
    write("RX", bytes, now_us);
}

void WireLog::sent(std::span<const std::uint8_t> bytes, std::int64_t now_us) {
    if (!file_) return;
    if (reply_.empty()) reply_at_us_ = now_us;
    reply_.insert(reply_.end(), bytes.begin(), bytes.end());
}

void WireLog::reply_done() {
    if (reply_.empty()) return;
    write("TX", reply_, reply_at_us_);
    reply_.clear();
}

void WireLog::write(const char* dir, std::span<const std::uint8_t> bytes, std::int64_t now_us) {
    if (!file_ || bytes.empty()) return;
    std::fprintf(file_.get(), "%lld %s", static_cast<long long>((now_us - start_us_) / 1000), dir);
    for (std::uint8_t b : bytes) std::fprintf(file_.get(), " %02X", b);
    std::fputc('\n', file_.get());
    // Flushed line by line, so the log can be read while the simulator runs.
    std::fflush(file_.get());
}

}  // namespace sim
