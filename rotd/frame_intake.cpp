/*
 * Cuts a client's bytes into command frames and sorts them into those to send, those to refuse and
 * those dropped with a reason. feed pushes the bytes one at a time through reader_, whose state
 * lasts between calls, so a frame may arrive in several pieces. The free functions judge a command
 * by its code and first data byte; feed uses command_name to word its refusals.
 */
#include "rotd/frame_intake.h"

namespace rotd {

bool moves_axes(char code, std::string_view data) {
    switch (code) {
        case protocol::cmd_auto:
        case protocol::cmd_jog:
            return true;
        case protocol::cmd_misc:
            return !data.empty() && data[0] == 'R';
        default:
            return false;
    }
}

bool is_stop(char code, std::string_view data) {
    return code == protocol::cmd_jog && !data.empty() && data[0] == 'X';
}

std::string command_name(char code, std::string_view data) {
    switch (code) {
        case protocol::cmd_query_id:
            return "Query_Id";
        case protocol::cmd_query:
            return "Query";
        case protocol::cmd_query_name:
            return "Query_Name " + std::string(data);
        case protocol::cmd_auto: {
            // The first data byte is not part of the name, and trailing blanks are cut: "1ASTRA 1
            // " gives "Auto to ASTRA 1". Empty data starts at 0, because substr(1) on an empty
            // view would throw.
            std::string name(data.substr(data.empty() ? 0 : 1));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            return "Auto to " + name;
        }
        case protocol::cmd_jog:
            if (is_stop(code, data)) return "the stop";
            return "a jog " + std::string(data);
        case protocol::cmd_pol:
            return "polarization " + std::string(data);
        case protocol::cmd_misc:
            return (moves_axes(code, data) ? "a reset " : "misc ") + std::string(data);
        default:
            return "command " + std::string(1, code);
    }
}

Intake FrameIntake::feed(std::string_view bytes) {
    Intake out;
    const std::size_t discarded = reader_.discarded_bytes();
    for (const char c : bytes) {
        // The reader reports a frame it gave up only through its counter, so the counter is
        // compared around each push, before the test that skips bytes completing no frame.
        const std::size_t cut = reader_.dropped_frames();
        const auto frame = reader_.push(static_cast<std::uint8_t>(c));
        if (reader_.dropped_frames() != cut)
            out.dropped.emplace_back("cut short by a new STX, or longer than any command");
        if (!frame) continue;
        protocol::CommandCheck check = protocol::check_command(*frame, address_);
        if (!check) {
            out.dropped.push_back(std::move(check.fault));
            continue;
        }
        const char code = check.frame->code;
        const bool query = code == protocol::cmd_query || code == protocol::cmd_query_id ||
                           code == protocol::cmd_query_name;
        const bool refuse = read_only_ && !query;
        // A refused frame is listed in dropped and still goes into frames, so that it keeps its
        // place among the others. The reason is worded before the frame is moved out below.
        if (refuse)
            out.dropped.push_back(command_name(code, check.frame->data) +
                                  ": read-only, only queries pass");
        out.frames.push_back(std::move(*check.frame));
        out.refused.push_back(refuse);
    }
    // The reader's counter runs on across calls; the difference is this call's share.
    out.stray_bytes = reader_.discarded_bytes() - discarded;
    return out;
}

}  // namespace rotd
