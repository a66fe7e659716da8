// The calculator's line mode on a whole arbitrary input stream: it ends, with one of its exit
// statuses, and what it writes is plain lines of text whatever the input held.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "dishcal/calibration.h"
#include "dishcal/line_front.h"
#include "dishcal/texts.h"
#include "fuzz/check.h"

namespace {

// Printable ASCII and line feeds, ending with a line feed.
void check_plain_lines(const std::string& s, const char* stream) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        FUZZ_CHECK(c == '\n' || (c >= 0x20 && c < 0x7F), "byte %02x at %zu on %s", c, i, stream);
    }
    FUZZ_CHECK(s.empty() || s.back() == '\n', "%s does not end with a line feed", stream);
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out, err;
    const int status = dishcal::run_line_calculator(in, out, err);
    const std::string o = out.str(), e = err.str();
    check_plain_lines(o, "standard output");
    check_plain_lines(e, "standard error");

    // Every note on the error stream is the program's own, one a line.
    for (std::size_t at = 0; at < e.size(); at = e.find('\n', at) + 1)
        FUZZ_CHECK(std::string_view(e).substr(at).starts_with("dishcal: "), "a note at %zu", at);

    switch (status) {
        case dishcal::exit_ok:
            FUZZ_CHECK(ends_with(o, dishcal::terminate_msg), "a success without the results");
            break;
        case dishcal::exit_calc_error:
            FUZZ_CHECK(ends_with(o, dishcal::error1_msg) || ends_with(o, dishcal::error2_msg),
                       "a failed calculation without its message");
            break;
        case dishcal::exit_input_ended:
            FUZZ_CHECK(e.find("input ended before") != std::string::npos,
                       "the input ended, yet nothing says so");
            break;
        default:
            FUZZ_CHECK(false, "exit status %d", status);
    }
    return 0;
}
