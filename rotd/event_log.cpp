#include "rotd/event_log.h"

#include <ostream>

namespace rotd {

EventLog::EventLog(std::ostream& out)
    : sink_([&out](std::string_view text) {
          // One write a line, so that lines stay whole when others write to the same stream.
          std::string s = "mx8krotd: ";
          s.append(text).append("\n");
          out << s << std::flush;
      }) {}

}  // namespace rotd
