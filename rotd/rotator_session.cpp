/*
 * Carries bytes from a client through framing, parsing and the command's handler to the answer
 * text. A line cut across two calls depends on the framer kept in the session, so one session must
 * see all bytes of its client in order.
 */
#include "rotd/rotator_session.h"

#include "rotd/answer_text.h"

namespace rotd {

std::string answer_request(const Request& r, Rotator& rot, bool read_only, ClientId from) {
    if (!r.command) return rprt_line(rprt::not_implemented);
    // Arguments are judged before the read-only rule, so a malformed P gets -1 even on a read-only
    // server.
    if (!r.args_ok) return answer_text(r, Answer{rprt::invalid});
    switch (r.command->effect) {
        case Effect::quits:
            return {};
        case Effect::moves:
            if (read_only) return answer_text(r, Answer{rprt::rejected});
            break;
        case Effect::reads:
            break;
    }
    return answer_text(r, r.command->handler(rot, r.values, from));
}

SessionOutput RotatorSession::feed(std::string_view bytes) {
    SessionOutput out;
    for (const FramedLine& line : framer_.feed(bytes)) {
        if (line.overlong) {
            out.text += rprt_line(rprt::invalid);
            continue;
        }
        if (line.text.find_first_not_of(" \t") == std::string::npos) continue;  // no command
        const Request r = parse_request(line.text);
        // Answers to earlier lines stay in out.text for the caller to send before closing.
        if (r.command && r.command->effect == Effect::quits) {
            out.close = true;
            break;
        }
        out.text += answer_request(r, rotator_, read_only_, id_);
    }
    return out;
}

}  // namespace rotd
