#pragma once
// What the dish tells the program track (program_track.h) and asks of it: an operator's
// command for the axes ends the track before the command acts, and the track's state shows in
// the rotator clients' status words and info.
#include <string>

namespace rotd {

class TrackHook {
  public:
    virtual ~TrackHook() = default;
    // A client's command for the axes (`what` names it, for the log) is about to act.
    virtual void operator_command(const std::string& what) = 0;
    // Status words, each followed by a space, or the empty text.
    virtual std::string status_words() const = 0;
    // Text to append to the dish's info line, or the empty text.
    virtual std::string info() const = 0;
};

}  // namespace rotd
