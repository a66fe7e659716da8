// Any text as a site file: it is refused with a line number inside the text and a reason
// without control characters, or read into values that the writer's text reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/text_checks.h"
#include "pointing/site_file.h"
#include "pointing/site_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pointing::SiteFileError error;
    const auto values = pointing::parse_site_file(text, error);
    if (!values) {
        FUZZ_CHECK(static_cast<bool>(error), "refused without a reason");
        check_no_controls(error.reason, "the reason");
        // Lines end in LF, CR LF or a CR alone.
        std::size_t lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i)
            lines += text[i] == '\n' ||
                     (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'));
        FUZZ_CHECK(error.line >= 0 && static_cast<std::size_t>(error.line) <= lines,
                   "line %d of a text of %zu lines", error.line, lines);
        return 0;
    }
    const std::string written = pointing::format_site_file(*values, "again");
    pointing::SiteFileError again_error;
    const auto again = pointing::parse_site_file(written, again_error);
    FUZZ_CHECK(again.has_value(), "what was written is refused: %d: %s", again_error.line,
               again_error.reason.c_str());
    FUZZ_CHECK(again->latitude == values->latitude && again->longitude == values->longitude &&
                   again->tolerance == values->tolerance &&
                   again->park_azimuth == values->park_azimuth &&
                   again->azimuth_min == values->azimuth_min &&
                   again->elevation_max == values->elevation_max,
               "the values did not read back the same");
    for (int i = 0; i < 2; ++i)
        FUZZ_CHECK(again->sightings[i].longitude == values->sightings[i].longitude &&
                       again->sightings[i].azimuth_count == values->sightings[i].azimuth_count &&
                       again->sightings[i].elevation_count == values->sightings[i].elevation_count,
                   "sighting %d did not read back the same", i + 1);
    (void)pointing::SiteModel::build(*values);  // refusing is fine, crashing not
    return 0;
}
