/*
 * Writes a time as the UTC text for the head of a log line, and tells whether a descriptor is the
 * stream named in JOURNAL_STREAM by comparing device and inode numbers.
 */
#include "rotd/log_stamp.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace rotd {

std::string utc_stamp(std::chrono::system_clock::time_point t) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    // Division truncates toward zero, so a time before 1970 needs its second lowered: -1 ms gives
    // second -1 and milli 999, not second 0 and milli -1.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const long milli = static_cast<long>(((ms % 1000) + 1000) % 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, milli);
    return text;
}

bool journal_stream(int fd) {
    const char* named = std::getenv("JOURNAL_STREAM");
    if (!named) return false;
    unsigned long long device = 0, inode = 0;
    if (std::sscanf(named, "%llu:%llu", &device, &inode) != 2) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode;
}

}  // namespace rotd
