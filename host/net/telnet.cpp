/*
 * Turns a received Telnet stream into handler calls and doubles IAC in data to be sent. The parser
 * is a byte-by-byte state machine whose state, pending verb and subnegotiation body live in
 * members, so a sequence may be split at any byte between calls. Plain data gathers in a run local
 * to one call.
 */
#include "host/net/telnet.h"

#include <array>

namespace host::telnet {

void Parser::feed(std::span<const std::uint8_t> bytes, Handler& h) {
    std::vector<std::uint8_t> run;  // data not yet handed over
    // Goes ahead of every command callback, so that the handler gets data and commands in stream
    // order.
    auto flush = [&] {
        if (run.empty()) return;
        h.data(run);
        run.clear();
    };
    // The byte after an IAC outside a subnegotiation.
    auto command = [&](std::uint8_t b) {
        // Back to data unless a branch below picks another state; a doubled IAC joins the current
        // run without splitting it.
        state_ = State::data;
        if (b == iac) {
            run.push_back(iac);
        } else if (b >= will && b <= dont) {
            verb_ = b;
            state_ = State::verb;
        } else if (b == sb) {
            state_ = State::sb_option;
        } else {
            flush();
            const std::array<std::uint8_t, 2> cmd{iac, b};
            h.other(cmd);
        }
    };
    for (const std::uint8_t b : bytes) {
        switch (state_) {
            case State::data:
                if (b == iac)
                    state_ = State::iac;
                else
                    run.push_back(b);
                break;
            case State::iac:
                command(b);
                break;
            case State::verb:
                flush();
                h.negotiation(verb_, b);
                state_ = State::data;
                break;
            case State::sb_option:
                sb_option_ = b;
                sb_.clear();
                sb_too_long_ = false;
                state_ = State::sb_body;
                break;
            case State::sb_body:
            case State::sb_iac:
                // The first IAC in a body is only remembered; the next byte decides. IAC SB 44 1
                // IAC IAC 2 IAC SE gives the body 1, 255, 2.
                if (state_ == State::sb_body && b == iac) {
                    state_ = State::sb_iac;
                    break;
                }
                if (state_ == State::sb_iac && b != iac) {
                    flush();
                    const std::array<std::uint8_t, 3> head{iac, sb, sb_option_};
                    if (b == se && !sb_too_long_) {
                        h.subnegotiation(sb_option_, sb_);
                    } else {
                        h.other(head);  // too long, or cut off by another command
                    }
                    sb_.clear();
                    state_ = State::data;
                    // Its IAC is already consumed, so the byte goes straight to command(): after
                    // IAC SB 44 1 IAC WILL 1, other() gets the three head bytes, then
                    // negotiation() gets WILL 1.
                    if (b != se) command(b);  // the command that cut it off counts as one
                    break;
                }
                // A body byte (an IAC doubled inside the body is one 0xFF).
                state_ = State::sb_body;
                // A 64-byte body still passes; the 65th byte sets the mark. Reading goes on to the
                // closing command, or the excess would come out as data.
                if (sb_.size() < max_subnegotiation)
                    sb_.push_back(b);
                else
                    sb_too_long_ = true;
                break;
        }
    }
    // The run ends with the call, so what is left in it must be handed over now.
    flush();
}

void append_escaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    for (std::uint8_t b : data) {
        out.push_back(b);
        if (b == iac) out.push_back(iac);
    }
}

}  // namespace host::telnet
