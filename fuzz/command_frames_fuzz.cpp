// The frame reader (the simulator's and the network daemon's) on an arbitrary byte stream:
// every frame it hands over has the shape of a command frame, no byte is lost from its books,
// and a good frame after any bytes at all is read again at the latest on its second sending.
// What check_command lets through to a controller's line is exactly a frame the builders make:
// the address asked for, a code the controller has, its parameters' length, printable
// parameters, the checksum.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "fuzz/check.h"
#include "protocol/frame_reader.h"
#include "protocol/frames.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// STX, no STX or ETX until the ETX that is last but one, then the checksum.
void check_shape(const Bytes& f) {
    FUZZ_CHECK(f.size() >= 3 && f.size() <= protocol::FrameReader::max_frame_before_checksum + 1,
               "a frame of %zu bytes", f.size());
    FUZZ_CHECK(f.front() == protocol::stx, "a frame that begins with %02x", f.front());
    FUZZ_CHECK(f[f.size() - 2] == protocol::etx, "a frame without ETX before its checksum");
    for (std::size_t i = 1; i + 2 < f.size(); ++i)
        FUZZ_CHECK(f[i] != protocol::stx && f[i] != protocol::etx, "%02x inside a frame", f[i]);
}

// A frame passes for the address it names, or for none.
void check_command_on(const Bytes& f) {
    for (const std::uint8_t address : {f[1], static_cast<std::uint8_t>(f[1] ^ 1)}) {
        const host::Result<protocol::CommandFrame> c = protocol::check_command(f, address);
        FUZZ_CHECK(c || !c.reason().empty(), "refused without a reason");
        if (!c) continue;
        FUZZ_CHECK(address == f[1], "passed for address %u, sent to %u", address, f[1]);
        FUZZ_CHECK(protocol::build_frame(address, c->code, c->data) == f,
                   "what passed is not the frame the builders make of it");
        const auto n = protocol::parameter_length(c->code);
        FUZZ_CHECK(n && *n == c->data.size(), "a parameter length the code does not take");
        for (const char ch : c->data)
            FUZZ_CHECK(ch >= 0x20 && ch <= 0x7E, "the parameter byte %02x passed",
                       static_cast<unsigned>(static_cast<unsigned char>(ch)));
    }
}

struct Books {
    std::size_t fed = 0;
    std::size_t framed = 0;
};

std::optional<Bytes> push(protocol::FrameReader& r, std::uint8_t b, Books& books) {
    const std::size_t discarded = r.discarded_bytes(), dropped = r.dropped_frames();
    auto frame = r.push(b);
    ++books.fed;
    FUZZ_CHECK(r.discarded_bytes() >= discarded && r.dropped_frames() >= dropped,
               "a count went down");
    if (frame) {
        check_shape(*frame);
        books.framed += frame->size();
        check_command_on(*frame);
    }
    // Each byte is in a frame handed over, discarded, or in the frame being read.
    const std::size_t accounted = books.framed + r.discarded_bytes();
    FUZZ_CHECK(accounted <= books.fed &&
                   books.fed - accounted <= protocol::FrameReader::max_frame_before_checksum,
               "%zu bytes fed, %zu framed, %zu discarded", books.fed, books.framed,
               r.discarded_bytes());
    return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    protocol::FrameReader r;
    Books books;
    for (std::size_t i = 0; i < size; ++i) push(r, data[i], books);

    // A well-formed Query frame: a reader left waiting for a checksum takes its STX as one,
    // so the first sending may be lost, never the second.
    const Bytes query = protocol::build_frame(49, protocol::cmd_query, "");
    for (int sending = 1; sending <= 2; ++sending) {
        std::optional<Bytes> last;
        for (std::uint8_t b : query)
            if (auto f = push(r, b, books)) last = std::move(f);
        FUZZ_CHECK(sending == 1 || last == query, "a second good Query frame was not read");
    }

    // After a reset the very first sending is read.
    r.reset();
    std::optional<Bytes> last;
    for (std::uint8_t b : query)
        if (auto f = r.push(b)) last = std::move(f);
    FUZZ_CHECK(last == query, "a good Query frame after a reset was not read");
    return 0;
}
