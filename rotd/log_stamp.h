#pragma once
// The time at the head of each log line, and whether a line needs one: systemd's journal
// stamps every line it collects itself, so a log written to it goes without.
#include <chrono>
#include <string>

namespace rotd {

// "2027-01-01T20:07:12.345Z ": UTC to the millisecond, and a space.
std::string utc_stamp(std::chrono::system_clock::time_point t);

// Whether descriptor fd is the journal's own stream: systemd sets JOURNAL_STREAM to its
// "DEVICE:INODE", and a stream the service has since put elsewhere does not match it.
bool journal_stream(int fd);

}  // namespace rotd
