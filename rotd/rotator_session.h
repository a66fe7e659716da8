#pragma once
// One rotator client's conversation: its bytes cut into lines, each line a request, each
// request answered from the rotator in the form rotctld gives. Nothing a client sends reaches
// the rotator but the numbers of a well-formed request.
#include <string>
#include <string_view>

#include "rotd/line_framer.h"
#include "rotd/rotator.h"
#include "rotd/rotator_request.h"

namespace rotd {

struct SessionOutput {
    std::string text;    // the answers, in order
    bool close = false;  // the client asked to end (q): nothing after it is read
};

class RotatorSession {
  public:
    // read_only: every command that would move the dish is refused (RPRT -9); id: the
    // client's, passed on with its hand moves.
    RotatorSession(Rotator& rotator, bool read_only, ClientId id = no_client)
        : rotator_(rotator), read_only_(read_only), id_(id) {}

    SessionOutput feed(std::string_view bytes);

  private:
    Rotator& rotator_;
    bool read_only_;
    ClientId id_;
    LineFramer framer_;
};

// The answer to one request: what rotctld writes for it (nothing for quit).
std::string answer_request(const Request& r, Rotator& rotator, bool read_only,
                           ClientId from = no_client);

}  // namespace rotd
