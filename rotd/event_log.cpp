/*
 * Turns each event into one line of printable ASCII and hands it to a sink fixed at construction,
 * then passes the same cleaned text to a second listener if one is set. The stream and descriptor
 * sinks add the prefix and the newline themselves, so the second listener gets neither.
 */
#include "rotd/event_log.h"

#include <unistd.h>

#include <cerrno>
#include <ostream>

#include "rotd/log_stamp.h"

namespace rotd {

EventLog::EventLog(std::ostream& out)
    : sink_([&out](std::string_view text) {
          // One write a line, so that lines stay whole when others write to the same stream.
          std::string s = "mx8krotd: ";
          s.append(text).append("\n");
          out << s << std::flush;
      }) {}

EventLog::EventLog(int fd, bool stamped)
    : sink_([fd, stamped](std::string_view text) {
          std::string s = stamped ? utc_stamp(std::chrono::system_clock::now()) : std::string();
          s += "mx8krotd: ";
          s.append(text).append("\n");
          // write() may take only part of the line, so the loop goes on with what is left.
          std::string_view left = s;
          while (!left.empty()) {
              const ssize_t n = ::write(fd, left.data(), left.size());
              if (n < 0 && errno == EINTR) continue;
              if (n <= 0) return;  // lost: EPIPE, EBADF, ENOSPC
              left.remove_prefix(static_cast<std::size_t>(n));
          }
      }) {}

void EventLog::line(std::string_view text) const {
    std::string safe;
    for (const char c : text) {
        // A plain char may be negative and would index hex wrongly. As unsigned, the byte 0xE9 is
        // 233, which gives hex[14] and hex[9], written \xE9.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            safe += c;
        } else {
            static constexpr char hex[] = "0123456789ABCDEF";
            safe += "\\x";
            safe += hex[b >> 4];
            safe += hex[b & 15];
        }
    }
    sink_(safe);
    if (tee_) tee_(safe);
}

}  // namespace rotd
