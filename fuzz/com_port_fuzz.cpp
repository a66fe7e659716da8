// The RFC 2217 client (and the Telnet parser under it) on an arbitrary stream from a server,
// read in pieces of arbitrary sizes. Input: the server's bytes from the front; from the back,
// one byte a piece, the length of each read (1 to 64).
//
// Promises: how the stream is cut into reads changes nothing (data, answers, state, line
// status, the trace's notes); every answer is a well-formed Telnet command, and the answers
// grow with the commands received, never on their own; a negotiation once settled stays
// settled; the program's bytes, encoded and read back by a Telnet parser, are what they were.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "host/net/com_port_client.h"
#include "host/net/telnet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using host::ComPortClient;

struct Run {
    Bytes data, output;
    std::vector<ComPortClient::Note> notes;
    ComPortClient::State state{};
    host::LineStatus status;
};

void settle_check(ComPortClient::State before, ComPortClient::State after) {
    using S = ComPortClient::State;
    const bool was_settled = before == S::ready || before == S::raw || before == S::failed;
    FUZZ_CHECK(!was_settled || after == before, "a settled negotiation changed (%d to %d)",
               static_cast<int>(before), static_cast<int>(after));
    FUZZ_CHECK(!(before == S::setting && after == S::offering), "back to offering");
}

Run feed(std::span<const std::uint8_t> stream, const std::vector<std::size_t>& cuts) {
    ComPortClient c(2400);
    Run r;
    r.output = c.start();
    r.notes = c.take_notes();
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        const ComPortClient::State before = c.state();
        c.receive(stream.subspan(at, cut));
        settle_check(before, c.state());
        at += cut;
        const Bytes d = c.take_data(), o = c.take_output();
        r.data.insert(r.data.end(), d.begin(), d.end());
        r.output.insert(r.output.end(), o.begin(), o.end());
        for (auto& n : c.take_notes()) r.notes.push_back(std::move(n));
        const host::LineStatus s = c.take_line_status();
        r.status.overrun |= s.overrun;
        r.status.parity |= s.parity;
        r.status.framing |= s.framing;
        r.status.brk |= s.brk;
    }
    r.state = c.state();
    return r;
}

// Answers are IAC verb option, or IAC SB 44 ... IAC SE with IAC doubled inside.
MX8K_FUZZ_NO_COVERAGE void check_answers(const Bytes& out) {
    std::size_t i = 0;
    while (i < out.size()) {
        FUZZ_CHECK(out[i] == host::telnet::iac && i + 2 < out.size(), "stray byte %02x at %zu",
                   out[i], i);
        const std::uint8_t verb = out[i + 1];
        if (verb >= host::telnet::will && verb <= host::telnet::dont) {
            i += 3;
            continue;
        }
        FUZZ_CHECK(verb == host::telnet::sb && out[i + 2] == host::telnet::opt_com_port,
                   "a command %02x %02x", verb, out[i + 2]);
        std::size_t j = i + 3;
        for (;;) {
            FUZZ_CHECK(j + 1 < out.size(), "a subnegotiation without its end");
            if (out[j] == host::telnet::iac) {
                FUZZ_CHECK(out[j + 1] == host::telnet::iac || out[j + 1] == host::telnet::se,
                           "IAC %02x inside a subnegotiation", out[j + 1]);
                if (out[j + 1] == host::telnet::se) break;
                j += 2;
            } else {
                ++j;
            }
        }
        i = j + 2;
    }
}

// Collects what a plain parser reads back.
struct Collect final : host::telnet::Handler {
    Bytes bytes;
    int commands = 0;
    void data(std::span<const std::uint8_t> b) override {
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    void negotiation(std::uint8_t, std::uint8_t) override { ++commands; }
    void subnegotiation(std::uint8_t, std::span<const std::uint8_t>) override { ++commands; }
    void other(std::span<const std::uint8_t>) override { ++commands; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Piece lengths from the back until they cover what is left in front.
    std::vector<std::size_t> cuts;
    std::size_t front = size, covered = 0;
    while (covered < front) {
        const std::size_t len = (data[front - 1] & 63u) + 1;
        --front;
        if (covered >= front) break;
        const std::size_t piece = std::min(len, front - covered);
        cuts.push_back(piece);
        covered += piece;
    }
    const std::span<const std::uint8_t> stream(data, covered);

    const Run pieces = feed(stream, cuts);
    const Run whole = feed(stream, {stream.size()});
    FUZZ_CHECK(pieces.data == whole.data, "the data depends on the reads (%zu, %zu bytes)",
               pieces.data.size(), whole.data.size());
    FUZZ_CHECK(pieces.output == whole.output, "the answers depend on the reads");
    FUZZ_CHECK(pieces.state == whole.state, "the state depends on the reads");
    FUZZ_CHECK(pieces.notes == whole.notes, "the notes depend on the reads");
    FUZZ_CHECK(pieces.status.overrun == whole.status.overrun &&
                   pieces.status.parity == whole.status.parity &&
                   pieces.status.framing == whole.status.framing &&
                   pieces.status.brk == whole.status.brk,
               "the line status depends on the reads");
    FUZZ_CHECK(whole.data.size() <= stream.size(), "more data than bytes");

    check_answers(whole.output);
    // The offer and the settings once (under 80 bytes), then at most one three-byte answer
    // to each command received (each begins with an IAC).
    std::size_t iacs = 0;
    for (std::uint8_t b : stream) iacs += b == host::telnet::iac;
    FUZZ_CHECK(whole.output.size() <= 80 + 3 * iacs, "%zu bytes answered to %zu IACs",
               whole.output.size(), iacs);

    // The program's bytes (the stream itself, as any bytes) go out so that a Telnet parser
    // reads them back whole.
    ComPortClient c(9600);
    Bytes encoded;
    c.encode(stream, encoded);
    host::telnet::Parser parser;
    Collect back;
    parser.feed(encoded, back);
    Bytes expect;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        expect.push_back(stream[i]);
        if (stream[i] == '\r') expect.push_back(0);  // not in binary mode: CR NUL
    }
    FUZZ_CHECK(back.bytes == expect && back.commands == 0, "encoded data read back differs");
    return 0;
}
