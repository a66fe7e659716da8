#pragma once
// The model on a line driven by hand: frames go in at a fake moment, and every reply byte is
// collected by the time it has crossed the line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frames.h"
#include "protocol/replies.h"
#include "sim/controller.h"

namespace sim::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes frame(char code, std::string_view data = {}, std::uint8_t address = '1') {
    return protocol::build_frame(address, code, data);
}

inline Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Offsets n to n + len - 1 of a reply as text.
inline std::string field(const Bytes& r, std::size_t offset, std::size_t len = 1) {
    if (offset + len > r.size()) return "<short>";
    return std::string(r.begin() + static_cast<long>(offset),
                       r.begin() + static_cast<long>(offset + len));
}

// Closed by ETX and the XOR of everything before the checksum.
inline bool well_formed(const Bytes& r) {
    return r.size() >= 5 && r[r.size() - 2] == protocol::etx &&
           r.back() ==
               protocol::calc_xor_checksum(r.data(), static_cast<std::uint16_t>(r.size() - 1));
}

struct ModelLine {
    explicit ModelLine(ModelConfig config = {}) : model(std::move(config)) {}

    // Sends bytes now and returns every byte that comes back.
    Bytes send(const Bytes& b) {
        model.feed(b, now);
        return drain();
    }
    Bytes drain() {
        Bytes out;
        while (const auto due = model.next_output_due()) {
            now = std::max(now, *due);
            const Bytes got = model.take_output(now);
            out.insert(out.end(), got.begin(), got.end());
        }
        return out;
    }
    Bytes query() { return send(frame('1')); }
    void wait_ms(std::int64_t ms) {
        now += ms * 1000;
        model.advance(now);
    }

    ControllerModel model;
    std::int64_t now = 1'000'000;
};

}  // namespace sim::testing
