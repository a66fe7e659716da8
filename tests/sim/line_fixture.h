#pragma once
// The model on a line driven by hand: frames go in at a fake moment, and every reply byte is
// collected by the time it has crossed the line.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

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

// The bytes as text, for messages.
inline std::string as_text(const Bytes& r) {
    return std::string(r.begin(), r.end());
}

// A status reply's fields, through the protocol's decoder; a reply too short to decode fails
// the test.
inline protocol::StatusReply status_of(const Bytes& r) {
    const auto s = protocol::decode_status(r);
    EXPECT_TRUE(s) << s.reason();
    return s ? *s : protocol::StatusReply{};
}

// The azimuth, elevation, polarizer and system status characters of a status reply.
inline std::string statuses(const Bytes& r) {
    const protocol::StatusReply s = status_of(r);
    return {static_cast<char>(s.az_status), static_cast<char>(s.el_status),
            static_cast<char>(s.pol_status), static_cast<char>(s.system_status)};
}

// A field of a reply by its name, through the protocol's decoder, as text: a status reply's
// name, satellite, azimuth, elevation, polarizer, polarization, az_status, el_status,
// pol_status, system_status and number; a name reply's index, count and name; an id reply's
// identity. "<short>" when the reply does not decode, "<none>" for a name it does not have.
inline std::string reply_field(const Bytes& r, char code, std::string_view field) {
    const auto decoded = protocol::decode_reply(code, r);
    if (!decoded) return "<short>";
    auto ch = [](std::uint8_t c) { return std::string(1, static_cast<char>(c)); };
    if (const auto* s = std::get_if<protocol::StatusReply>(&*decoded)) {
        if (field == "name") return s->name;
        if (field == "satellite") return ch(s->satellite);
        if (field == "azimuth") return s->azimuth;
        if (field == "elevation") return s->elevation;
        if (field == "polarizer") return s->polarizer;
        if (field == "polarization") return ch(s->polarization);
        if (field == "az_status") return ch(s->az_status);
        if (field == "el_status") return ch(s->el_status);
        if (field == "pol_status") return ch(s->pol_status);
        if (field == "system_status") return ch(s->system_status);
        if (field == "number") return s->satellite_number;
    } else if (const auto* n = std::get_if<protocol::NameReply>(&*decoded)) {
        if (field == "index") return n->index;
        if (field == "count") return n->count;
        if (field == "name") return n->name;
    } else if (const auto* i = std::get_if<protocol::IdReply>(&*decoded)) {
        if (field == "identity") return i->identity;
    }
    return "<none>";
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
