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
#include "rotd/client_session.h"

namespace {

class Recorder final : public rotd::Rotator {
  public:
    std::vector<std::string> calls;
    rotd::Position position() const override { return {rotd::rprt::ok, 123.45, 67.89}; }
    int set_position(double az, double el) override {
        FUZZ_CHECK(std::isfinite(az) && std::isfinite(el), "a position that is not finite");
        calls.push_back("P" + std::to_string(az) + " " + std::to_string(el));
        return calls.size() % 3 == 0 ? rotd::rprt::invalid : rotd::rprt::ok;
    }
    int stop() override { return act("S"); }
    int park() override { return act("K"); }
    int move(int d, int s, rotd::ClientId) override {
        return act("M" + std::to_string(d) + " " + std::to_string(s));
    }
    int reset(int w) override { return act("R" + std::to_string(w)); }
    std::string info() const override { return "info"; }
    std::string status() const override { return "MOVING "; }
    rotd::Limits limits() const override { return {}; }

  private:
    int act(std::string c) {
        calls.push_back(std::move(c));
        return rotd::rprt::ok;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool read_only = data[0] & 1;
    const std::size_t piece = 1 + data[0] / 2;  // 1 to 128 bytes a piece
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    Recorder whole_rot, pieces_rot;
    rotd::ClientSession whole(whole_rot, read_only), pieces(pieces_rot, read_only);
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
    if (read_only) FUZZ_CHECK(whole_rot.calls.empty(), "read-only, yet the rotator was asked");
    return 0;
}
