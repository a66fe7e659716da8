/*
 * Splits a byte stream into lines, keeping an unfinished line in partial_ from one call to the
 * next.
 */
#include "rotd/line_framer.h"

namespace rotd {

std::vector<FramedLine> LineFramer::feed(std::string_view bytes) {
    std::vector<FramedLine> lines;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            if (!dropping_ && !partial_.empty()) lines.push_back({std::move(partial_), false});
            partial_.clear();
            dropping_ = false;
            continue;
        }
        if (dropping_) continue;
        // Exactly 256 bytes still pass; the 257th discards the line and reports it, and dropping_
        // then swallows the rest up to the line end.
        if (partial_.size() == max_line) {
            partial_.clear();
            dropping_ = true;
            lines.push_back({{}, true});
            continue;
        }
        partial_ += c;
    }
    return lines;
}

}  // namespace rotd
