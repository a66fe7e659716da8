// The simulator's satellite-file reader on arbitrary text: a list the controller could store,
// or one clear error naming the file and the line, never both.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/text_checks.h"
#include "sim/satellites.h"

namespace {

const std::string file_name = "sats.txt";

std::size_t lines_in(std::string_view text) {
    std::size_t n = 0;
    for (char c : text) n += c == '\n';
    return n + (text.empty() || text.back() == '\n' ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto sats = sim::parse_satellites(text, file_name);
    if (sats) {
        FUZZ_CHECK(sats->size() <= sim::max_satellites, "%zu satellites", sats->size());
        for (std::size_t i = 0; i < sats->size(); ++i) {
            const sim::Satellite& s = (*sats)[i];
            FUZZ_CHECK(!s.name.empty() && s.name.size() <= sim::name_width, "a name of %zu bytes",
                       s.name.size());
            for (char c : s.name)
                FUZZ_CHECK(c >= 0x20 && c < 0x7F, "a name byte %02x",
                           static_cast<unsigned char>(c));
            FUZZ_CHECK(s.name.front() != ' ' && s.name.back() != ' ', "a name not trimmed");
            FUZZ_CHECK(s.pol == 'H' || s.pol == 'V', "polarization %02x",
                       static_cast<unsigned char>(s.pol));
            // Each name finds its own satellite, so no two names are the same.
            const auto found = sim::find_satellite(*sats, s.name);
            FUZZ_CHECK(found && *found == i, "satellite %zu is found as another one", i);
        }
        return 0;
    }
    // "<file>:<line>: <what is wrong>", on one line, with a line number the text has.
    const std::string& error = sats.reason();
    FUZZ_CHECK(error.starts_with(file_name + ":"), "an error without the file name");
    const std::string_view rest = std::string_view(error).substr(file_name.size() + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    FUZZ_CHECK(digits > 0 && digits <= 9, "an error without a line number");
    const std::size_t line = std::stoul(std::string(rest.substr(0, digits)));
    FUZZ_CHECK(line >= 1 && line <= lines_in(text), "line %zu of %zu", line, lines_in(text));
    FUZZ_CHECK(rest.substr(digits).starts_with(": ") && rest.size() > digits + 2,
               "an error without its reason");
    FUZZ_CHECK(error.find('\n') == std::string::npos, "an error of more than one line");
    check_no_controls(error, "the error");
    return 0;
}
