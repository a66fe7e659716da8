#pragma once
// The daemon's log: one line per event (a client come or gone, a move, a fault of the
// controller) on the standard error stream, where a service manager collects it. line()
// itself keeps the log safe: whatever a caller puts in a line (a client's bytes, a reply, a
// file's name), every byte that is not printable ASCII is written as \xNN, so no control byte
// reaches the log or a terminal showing it. A backslash passes as it is; where a caller sets a
// piece of outside text off with host::quoted, that escapes it too and shows where it ends. A line
// that cannot be written (standard error closed, a full disk, a reader gone) is lost without a
// word: the dish is served all the same.
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace rotd {

class EventLog {
  public:
    // Lines go to out, each after "mx8krotd: ".
    explicit EventLog(std::ostream& out);
    // The same, written straight to a descriptor (the daemon's standard error), one write a
    // line; a failed write sets nothing that could later count as the program's failure. With
    // stamped, each line starts with the UTC time (log_stamp.h).
    explicit EventLog(int fd, bool stamped = false);
    // Lines go to a function (the tests).
    explicit EventLog(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

    // Every byte that is not printable ASCII is written as \xNN.
    void line(std::string_view text) const;
    // Each line, made safe, also goes to f (the web page's log).
    void also_to(std::function<void(std::string_view)> f) const { tee_ = std::move(f); }

  private:
    std::function<void(std::string_view)> sink_;
    mutable std::function<void(std::string_view)> tee_;
};

}  // namespace rotd
