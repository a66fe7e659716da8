// The control panel's configuration reader (panel::parse_config) on arbitrary file contents:
// five values, or error 62 naming the file and how many values it holds, nothing else. What
// the writer makes of the values read (panel::format_config, the bytes write_config puts in
// the file) is one line that reads back to the same values, when no value holds a quote or a
// comma (the only bytes the file's format cannot carry inside a value).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "ctlpanel/main/config_file.h"
#include "fuzz/check.h"

namespace {

const std::filesystem::path config_path = "/station/mx8kcfg.tab";

bool same(const panel::PanelConfig& a, const panel::PanelConfig& b) {
    return a.configured == b.configured && a.port == b.port && a.data_rate == b.data_rate &&
           a.device_address == b.device_address && a.jog_duration == b.jog_duration;
}

// A value as the reader can give it: at most 255 bytes, never a line end.
void check_value(const std::string& v, const char* what) {
    FUZZ_CHECK(v.size() <= 255, "the %s holds %zu bytes", what, v.size());
    FUZZ_CHECK(v.find_first_of("\r\n") == std::string::npos, "the %s holds a line end", what);
}

bool plain(const std::string& v) {
    return v.find_first_of("\",") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    panel::PanelConfig c;
    try {
        c = panel::parse_config(text, config_path);
    } catch (const panel::PanelError& e) {
        FUZZ_CHECK(e.number() == panel::error_number::past_end_of_file,
                   "the configuration reader failed with error %d", e.number());
        const std::string& why = e.reason();
        FUZZ_CHECK(
            why.starts_with("mx8kcfg.tab in /station holds ") && why.ends_with(", 5 are needed"),
            "error 62 without the file and the count: \"%s\"", why.c_str());
        const char held = why[std::string_view("mx8kcfg.tab in /station holds ").size()];
        FUZZ_CHECK(held >= '0' && held <= '4', "error 62 for a file that holds %c values", held);
        return 0;
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, "the configuration reader threw something else: %s", e.what());
    }

    FUZZ_CHECK(c.configured >= -32768 && c.configured <= 32767, "configured %d", c.configured);
    check_value(c.port, "port");
    check_value(c.data_rate, "data rate");
    check_value(c.device_address, "device address");
    check_value(c.jog_duration, "jog duration");

    const std::string written = panel::format_config(c);
    FUZZ_CHECK(written.ends_with("\r\n") && written.find_first_of("\r\n") == written.size() - 2,
               "the file written is not one line ended by CR LF");
    if (!(plain(c.port) && plain(c.data_rate) && plain(c.device_address) && plain(c.jog_duration)))
        return 0;
    panel::PanelConfig again;
    try {
        again = panel::parse_config(written, config_path);
    } catch (const std::exception& e) {
        FUZZ_CHECK(false, "the file written does not read back: %s", e.what());
    }
    FUZZ_CHECK(same(again, c), "the file written reads back to other values");
    FUZZ_CHECK(panel::format_config(again) == written,
               "the file is written otherwise the second time");
    return 0;
}
