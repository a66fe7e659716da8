#pragma once
// Lines of a client's byte stream: each ends at LF or CR (so CR LF gives an empty line, which
// is no command). A line longer than max_line bytes is reported once, as soon as it is too
// long, and its bytes are dropped up to its end: a client that never ends a line costs no
// memory.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rotd {

inline constexpr std::size_t max_line = 256;

struct FramedLine {
    std::string text;       // without its line end; empty when overlong
    bool overlong = false;  // the line was dropped
};

class LineFramer {
  public:
    // The lines completed (or found too long) by these bytes, in order. Empty lines are left
    // out.
    std::vector<FramedLine> feed(std::string_view bytes);

  private:
    std::string partial_;
    bool dropping_ = false;
};

}  // namespace rotd
