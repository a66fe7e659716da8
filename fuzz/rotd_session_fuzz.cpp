// A network client's bytes into the rotator daemon's conversation: whatever they are and however
// they are cut into pieces, the answers and what reaches the rotator are the same, the rotator
// is asked only for finite numbers, and every answer ends with a line end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "rotd/rotator_session.h"
#include "support/fake_rotator.h"

namespace {

rotd::testing::FakeRotator fuzz_rotator() {
    rotd::testing::FakeRotator r;
    r.pos = {rotd::rprt::ok, 123.45, 67.89};
    r.status_words = "MOVING ";
    r.results = {rotd::rprt::ok, rotd::rprt::ok, rotd::rprt::invalid};
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool read_only = data[0] & 1;
    const std::size_t piece = 1 + data[0] / 2;  // 1 to 128 bytes a piece
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    rotd::testing::FakeRotator whole_rot = fuzz_rotator(), pieces_rot = fuzz_rotator();
    rotd::RotatorSession whole(whole_rot, read_only), pieces(pieces_rot, read_only);
    const rotd::SessionOutput at_once = whole.feed(bytes);
    std::string in_pieces;
    bool closed = false;
    for (std::size_t i = 0; i < bytes.size() && !closed; i += piece) {
        const rotd::SessionOutput o = pieces.feed(bytes.substr(i, piece));
        in_pieces += o.text;
        closed = o.close;
    }
    FUZZ_CHECK(closed == at_once.close, "the pieces ended the conversation differently");
    FUZZ_CHECK(in_pieces == at_once.text, "the pieces were answered differently");
    FUZZ_CHECK(pieces_rot.calls == whole_rot.calls, "the pieces asked the rotator differently");
    FUZZ_CHECK(at_once.text.empty() || at_once.text.back() == '\n', "an answer without its end");
    for (const auto& [az, el] : whole_rot.targets)
        FUZZ_CHECK(std::isfinite(az) && std::isfinite(el), "a position that is not finite");
    if (read_only) FUZZ_CHECK(whole_rot.calls.empty(), "read-only, yet the rotator was asked");
    return 0;
}
