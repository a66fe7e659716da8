#pragma once
// One network client's conversation: its bytes cut into lines, each line a request, each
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

class ClientSession {
  public:
    // read_only: every command that would move the dish is refused (RPRT -9); id: the
    // client's, passed on with its hand moves.
    ClientSession(Rotator& rotator, bool read_only, ClientId id = no_client)
        : rotator_(rotator), read_only_(read_only), id_(id) {}

    SessionOutput feed(std::string_view bytes);

  private:
    Rotator& rotator_;
    bool read_only_;
    ClientId id_;
    LineFramer framer_;
};

// The answer to one request: what rotctld writes for it.
std::string answer_request(const Request& r, Rotator& rotator, bool read_only,
                           ClientId from = no_client);

// Numbers as rotctld writes them, in the C form whatever the locale: "%.2f" and "%f".
std::string two_decimals(double v);
std::string six_decimals(double v);

}  // namespace rotd
