// The calculator's entry readers on arbitrary lines, against the C library's own readers of
// decimal numbers (strtod and strtoll in the "C" locale, which this process never leaves),
// but for a decimal comma after the number, which the entry refuses.
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "dishcal/calibration.h"
#include "fuzz/check.h"

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A decimal comma right after the number: the entry refuses it, where strtod stops before it.
bool comma_and_digit(const char* after_number) {
    return after_number[0] == ',' && is_digit(after_number[1]);
}

// What strtod would read that the entry does not take: hexadecimal, "inf", "nan".
bool strtod_reads_more(std::string_view line) {
    std::size_t i = 0;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    if (i + 1 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X'))
        return true;
    return i < line.size() && !is_digit(line[i]) && line[i] != '.';
}

void check_double(std::string_view line) {
    const auto v = dishcal::parse_double_entry(line);
    // Whatever follows the number does not change it.
    FUZZ_CHECK(dishcal::parse_double_entry(std::string(line) + "x") == v, "a suffix changed it");
    if (v) {
        FUZZ_CHECK(std::isfinite(*v), "a value that is not finite");
        FUZZ_CHECK(std::string_view("1234567890+-.").find(line[0]) != std::string_view::npos,
                   "a number from a line that begins with %02x",
                   static_cast<unsigned char>(line[0]));
    }
    if (line.empty() || std::string_view("1234567890+-.").find(line[0]) == std::string_view::npos)
        return;
    if (strtod_reads_more(line)) return;

    const std::string text(line);  // strtod stops at the first NUL, as the entry does
    char* end = nullptr;
    errno = 0;
    const double want = std::strtod(text.c_str(), &end);
    const bool range = errno == ERANGE;
    if (end != text.c_str() && comma_and_digit(end)) {
        FUZZ_CHECK(!v, "\"%s\" has a decimal comma, yet read as %g", text.c_str(), *v);
    } else if (end == text.c_str()) {
        FUZZ_CHECK(!v, "\"%s\" is no number, yet read as %g", text.c_str(), *v);
    } else if (!range) {
        FUZZ_CHECK(v && std::memcmp(&*v, &want, sizeof want) == 0, "\"%s\" read as %g, not %g",
                   text.c_str(), v ? *v : std::nan(""), want);
    } else if (std::isinf(want)) {
        FUZZ_CHECK(!v, "\"%s\" is too large, yet read as %g", text.c_str(), *v);
    }
    // A value too small for a double: refusing it or reading strtod's value both make sense.
    else if (v) {
        FUZZ_CHECK(*v == want, "\"%s\" read as %g, not %g", text.c_str(), *v, want);
    }
}

void check_long(std::string_view line) {
    const auto v = dishcal::parse_long_entry(line);
    FUZZ_CHECK(dishcal::parse_long_entry(std::string(line) + "x") == v, "a suffix changed it");
    if (line.empty() || std::string_view("1234567890+-").find(line[0]) == std::string_view::npos) {
        FUZZ_CHECK(!v, "a count from a line that begins with %02x",
                   line.empty() ? 0u : static_cast<unsigned char>(line[0]));
        return;
    }
    const std::string text(line);
    char* end = nullptr;
    errno = 0;
    const long long want = std::strtoll(text.c_str(), &end, 10);
    const bool fits = end != text.c_str() && errno != ERANGE && !comma_and_digit(end) &&
                      want >= std::numeric_limits<std::int32_t>::min() &&
                      want <= std::numeric_limits<std::int32_t>::max();
    if (fits)
        FUZZ_CHECK(v && *v == want, "\"%s\" read as %d, not %lld", text.c_str(), v ? *v : 0, want);
    else
        FUZZ_CHECK(!v, "\"%s\" is no 32-bit count, yet read as %d", text.c_str(), *v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    check_double(line);
    check_long(line);
    return 0;
}
