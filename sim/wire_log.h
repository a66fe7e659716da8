#pragma once
// A record of the line for diagnosis and for tests: the bytes received as they come, and each
// reply as one line once it has gone out, as "<ms> RX|TX <hex bytes>", milliseconds counted
// from the start of the simulator.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/core/regular_file.h"
#include "host/core/result.h"

namespace sim {

class WireLog {
  public:
    // An empty path logs nothing. Only a regular file is taken (a FIFO would stop the simulator
    // until someone read it). On failure, why.
    host::Result<void> open(const std::string& path, std::int64_t start_us);
    void received(std::span<const std::uint8_t> bytes, std::int64_t now_us);
    // Bytes of a reply as they go out; the line is written when reply_done() says it is over.
    void sent(std::span<const std::uint8_t> bytes, std::int64_t now_us);
    void reply_done();

  private:
    void write(const char* dir, std::span<const std::uint8_t> bytes, std::int64_t now_us);

    host::FileStream file_;
    std::int64_t start_us_ = 0;
    std::vector<std::uint8_t> reply_;
    std::int64_t reply_at_us_ = 0;
};

}  // namespace sim
