/*
 * Converts between UTC text and Julian dates by way of seconds since 1970. Parsing checks the
 * fixed positions of the text, then the ranges of its values, and only then counts days and
 * seconds. Formatting rounds to whole seconds and walks back from a day count to year, month and
 * day with the same calendar helpers.
 */
#include "pointing/utc_time.h"

#include <cmath>
#include <cstdio>

namespace pointing {
namespace {

bool is_leap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table.
int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

// Days from 1 January 1970 to the date (proleptic Gregorian).
long days_since_1970(int y, int m, int d) {
    // At most one of the two year loops runs. For 31 December 1969 the second takes off 365, the
    // months before December add 334 and the day adds 30, which gives -1.
    long days = 0;
    for (int year = 1970; year < y; ++year) days += is_leap(year) ? 366 : 365;
    for (int year = y; year < 1970; ++year) days -= is_leap(year) ? 366 : 365;
    for (int month = 1; month < m; ++month) days += days_in_month(y, month);
    return days + d - 1;
}

// Reads `count` digits at text[pos]; -1 when they are not all digits.
int digits(std::string_view text, std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return -1;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

}  // namespace

host::Result<double> parse_utc(std::string_view text) {
    using Out = host::Result<double>;
    const auto bad = [] { return Out::failure("not a UTC time of the form 2027-01-31T12:00:00Z"); };
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    // The size is tested first, so the positions read after it exist.
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' ||
        (text[10] != 'T' && text[10] != ' ') || text[13] != ':')
        return bad();
    const int y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const int h = digits(text, 11, 2), mi = digits(text, 14, 2);
    if (y < 0 || mo < 0 || d < 0 || h < 0 || mi < 0) return bad();
    double s = 0.0;
    if (text.size() > 16) {
        if (text[16] != ':') return bad();
        const int whole = digits(text, 17, 2);
        if (whole < 0) return bad();
        s = whole;
        if (text.size() > 19) {
            // Size 20 is a point with no digit after it; size 29 allows nine digits of fraction. A
            // zone such as "+01:00" fails here or at the ':' test above.
            if (text[19] != '.' || text.size() == 20 || text.size() > 29) return bad();
            double scale = 0.1;
            for (std::size_t i = 20; i < text.size(); ++i, scale /= 10.0) {
                if (text[i] < '0' || text[i] > '9') return bad();
                s += (text[i] - '0') * scale;
            }
        }
    }
    if (y < 1900 || y > 2199) return Out::failure("the year is not 1900 to 2199");
    // The month is tested before days_in_month is called with it.
    if (mo < 1 || mo > 12 || d < 1 || d > days_in_month(y, mo)) return Out::failure("no such date");
    if (h > 23 || mi > 59 || s >= 60.0) return Out::failure("no such time of day");
    const double seconds =
        static_cast<double>(days_since_1970(y, mo, d)) * 86400.0 + h * 3600.0 + mi * 60.0 + s;
    return julian_date_from_unix(seconds);
}

std::string format_utc(double julian_date) {
    // Rounding comes before the split, so 23:59:59.7 carries into 00:00:00 of the next day and
    // never prints a second 60.
    const double seconds = std::round((julian_date - unix_epoch_julian_date) * 86400.0);
    // floor keeps the rest positive before 1970: -1 second is day -1 with 86399 seconds left,
    // 23:59:59 on 31 December 1969.
    long days = static_cast<long>(std::floor(seconds / 86400.0));
    const int rest = static_cast<int>(seconds - static_cast<double>(days) * 86400.0);
    int y = 1970;
    while (days < 0) days += is_leap(--y) ? 366 : 365;
    while (days >= (is_leap(y) ? 366 : 365)) days -= is_leap(y++) ? 366 : 365;
    int m = 1;
    while (days >= days_in_month(y, m)) days -= days_in_month(y, m++);
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02dZ", y, m,
                  static_cast<int>(days) + 1, rest / 3600, rest / 60 % 60, rest % 60);
    return out;
}

}  // namespace pointing
