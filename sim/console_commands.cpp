/*
 * Turns one line of operator text into a call on the ControllerModel and the text to print about
 * it. run_console_command cuts off the comment, splits the rest into lower-case words and goes
 * down a chain of command names; the branch that matches checks its arguments before it touches
 * the model, so a refused line leaves the model as it was. Hanging up and quitting are flags in
 * the outcome, for the caller to carry out. status_report does not move the model's clock, so the
 * status command advances it first.
 */
#include "sim/console_commands.h"
#include "host/core/quoted.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <sstream>
#include <vector>

namespace sim {
namespace {

// Splits on white space and lowers the letters, so "AZ-Fault  40" gives "az-fault" and "40". The
// casts to unsigned char are needed because isspace and tolower are undefined for a negative char
// other than EOF.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::string w;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!w.empty()) out.push_back(std::move(w));
            // The move leaves w in an unspecified state, so it is cleared before the next word
            // starts.
            w.clear();
        } else {
            w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    if (!w.empty()) out.push_back(std::move(w));
    return out;
}

// Takes a decimal number from lo to hi, both included, that fills the whole string: "12x" stops at
// the x and is refused, as are an empty string, a leading "+" and a value too large for long.
std::optional<long> number(const std::string& s, long lo, long hi) {
    long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size() || v < lo || v > hi) return std::nullopt;
    return v;
}

ConsoleOutcome done(std::string text) {
    return ConsoleOutcome{true, false, std::move(text), false};
}

ConsoleOutcome refused(std::string text) {
    return ConsoleOutcome{false, false, "error: " + std::move(text), false};
}

// Shows a code as number and as character: 40 gives 40 ("("). The callers pass codes from 33 up,
// which are printable.
std::string code_text(int code) {
    std::string s = std::to_string(code);
    s += " (\"";
    s += static_cast<char>(code);
    s += "\")";
    return s;
}

}  // namespace

// The ranges and defaults in this text are written out by hand, as are those in the refusals of
// run_console_command; a limit changed there has to be changed here too.
std::string console_help() {
    return "  az-fault CODE    azimuth drive fault, CODE 40 to 47 (40 RunAway, 41 Jammed,\n"
           "                   42 Limit, 45 to 47 overcurrent); the drive stops and stays\n"
           "                   stopped until reset (misc command RA) or \"normal\"; 0 clears\n"
           "  el-fault CODE    the same for the elevation drive (reset: misc command RE)\n"
           "  alarm CODE       system alarm, CODE 33 to 43 (33 Low Battery, 34 Azimuth Drive,\n"
           "                   35 Elevation Drive, 36 Azim Count, 37 Elev Count, 38 Azim\n"
           "                   Limit, 39 Elev Limit, 40 Az/El Flag, 41 Azim Slow, 42 Elev Slow,\n"
           "                   43 Comm Port); 0 clears\n"
           "  offline          answer every command with the short off-line reply:\n"
           "                   STX, address, code, \"F\", ETX, checksum (6 bytes)\n"
           "  silent           answer nothing\n"
           "  nak              answer every command with NAK: 0x15, address, code, ETX,\n"
           "                   checksum (5 bytes)\n"
           "  delay MS         wait MS milliseconds (0 to 60000) before each reply\n"
           "  extra N          send N bytes \"*\" (0 to 255) after each reply\n"
           "  truncate N       send only the first N bytes (0 to 255) of each reply\n"
           "  noise N          send a burst of N random bytes (1 to 4096) at once\n"
           "  normal           back to normal: clears every fault, alarm and line condition\n"
           "                   above, the reply delay and the noise not yet sent (the dish\n"
           "                   stays where it is)\n"
           "  restart [MS]     the controller starts again: the drives stop where they are,\n"
           "                   the drive faults and the alarm clear, the reply on its way is\n"
           "                   lost, and for MS milliseconds (0 to 60000, 3000 unless given)\n"
           "                   nothing is answered; the line conditions above stay\n"
           "  hangup [MS]      drop the TCP client connected now, as a network port's\n"
           "                   server that closes the connection; on the pseudo-terminal,\n"
           "                   pull the adapter out: the device and its --link go, and come\n"
           "                   back under a new name MS milliseconds later (0 to 60000,\n"
           "                   1000 unless given)\n"
           "  status           print the controller's state\n"
           "  help             print this list\n"
           "  quit             end the simulator\n";
}

ConsoleOutcome run_console_command(ControllerModel& model, std::string_view line,
                                   std::int64_t now_us) {
    // Cut before the split, so "delay 50 # slow" runs as "delay 50" and a line that starts with
    // "#" has no words left.
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    const std::vector<std::string> w = words(line);
    if (w.empty()) return done("");
    const std::string& cmd = w[0];
    // Wants exactly one argument, in range. A missing one, a second one and a bad number give the
    // same empty result, so one refusal text serves for all three.
    auto argument = [&](long lo, long hi) -> std::optional<long> {
        if (w.size() != 2) return std::nullopt;
        return number(w[1], lo, hi);
    };
    auto no_argument = [&] { return w.size() == 1; };

    if (cmd == "az-fault" || cmd == "el-fault") {
        const AxisId axis = cmd == "az-fault" ? AxisId::az : AxisId::el;
        const char* name = axis == AxisId::az ? "azimuth" : "elevation";
        // The range alone would let 1 to 39 through, so the test after it also turns away what
        // lies between 0 and the first fault: 12 passes here and is refused there.
        const auto code = argument(0, status::last_fault);
        if (!code || (*code != 0 && *code < status::first_fault))
            return refused(cmd + " takes a fault code from 40 to 47, or 0 to clear it");
        // The time is passed because a new fault stops the drive where it is at that moment; an
        // alarm, further down, stops nothing and needs none.
        model.set_axis_fault(axis, static_cast<int>(*code), now_us);
        if (*code == 0) return done(std::string(name) + " fault cleared");
        return done(std::string(name) + " fault " + code_text(static_cast<int>(*code)) + ": " +
                    axis_status_name(axis, static_cast<int>(*code)));
    }
    if (cmd == "alarm") {
        const auto code = argument(0, status::last_alarm);
        if (!code || (*code != 0 && *code < status::first_alarm))
            return refused("alarm takes an alarm code from 33 to 43, or 0 to clear it");
        model.set_system_alarm(static_cast<int>(*code));
        if (*code == 0) return done("system alarm cleared");
        return done("system alarm " + code_text(static_cast<int>(*code)) + ": " +
                    system_status_name(static_cast<int>(*code)));
    }
    if (cmd == "offline" || cmd == "silent" || cmd == "nak") {
        if (!no_argument()) return refused(cmd + " takes no argument");
        if (cmd == "offline") {
            model.set_line_mode(LineMode::offline);
            return done("off line: every command gets the short reply with \"F\"");
        }
        if (cmd == "silent") {
            model.set_line_mode(LineMode::silent);
            return done("silent: no command is answered");
        }
        model.set_line_mode(LineMode::nak);
        return done("NAK: every command is refused");
    }
    if (cmd == "delay") {
        const auto ms = argument(0, 60000);
        if (!ms) return refused("delay takes a number of milliseconds from 0 to 60000");
        // 60000 ms gives 60,000,000 microseconds, which fits even a 32-bit long. A reply already
        // queued keeps its time, since the delay is added as a reply is queued.
        model.set_reply_delay_us(*ms * 1000);
        return done("replies start " + std::to_string(*ms) + " ms after the command");
    }
    if (cmd == "extra") {
        const auto n = argument(0, 255);
        if (!n) return refused("extra takes a number of bytes from 0 to 255");
        model.set_extra_bytes(static_cast<std::size_t>(*n));
        return done(std::to_string(*n) + " extra bytes after each reply");
    }
    if (cmd == "truncate") {
        const auto n = argument(0, 255);
        if (!n) return refused("truncate takes a number of bytes from 0 to 255");
        // 0 is a limit like the others and leaves nothing of the reply; whole replies come back
        // with "normal".
        model.set_truncate(static_cast<std::size_t>(*n));
        return done("replies cut to their first " + std::to_string(*n) + " bytes");
    }
    if (cmd == "noise") {
        const auto n = argument(1, 4096);
        if (!n) return refused("noise takes a number of bytes from 1 to 4096");
        model.send_noise(static_cast<std::size_t>(*n), now_us);
        return done(std::to_string(*n) + " bytes of noise sent");
    }
    if (cmd == "normal") {
        if (!no_argument()) return refused("normal takes no argument");
        model.back_to_normal();
        return done("back to normal");
    }
    if (cmd == "restart") {
        const auto ms = no_argument() ? std::optional<long>(3000) : argument(0, 60000);
        if (!ms) return refused("restart takes a number of milliseconds from 0 to 60000, or none");
        model.restart(now_us, *ms * 1000);
        return done("restarted: the drives stopped; nothing is answered for " +
                    std::to_string(*ms) + " ms");
    }
    if (cmd == "hangup") {
        const auto ms = no_argument() ? std::optional<long>(1000) : argument(0, 60000);
        if (!ms) return refused("hangup takes a number of milliseconds from 0 to 60000, or none");
        // The model is left alone: the connection is the caller's, which learns from the outcome
        // what to drop and for how long. "hangup 250" gives 250,000 microseconds.
        ConsoleOutcome r = done("");
        r.hang_up = true;
        r.back_after_us = *ms * 1000;
        return r;
    }
    if (cmd == "status") {
        if (!no_argument()) return refused("status takes no argument");
        // Without this the report would show the drives where the last call on the model left
        // them.
        model.advance(now_us);
        return done(status_report(model));
    }
    if (cmd == "help") return done("commands:\n" + console_help());
    if (cmd == "quit" || cmd == "exit") return ConsoleOutcome{true, true, "", false};
    return refused("unknown command " + host::quoted(cmd) + " (help lists the commands)");
}

std::string status_report(const ControllerModel& m) {
    std::ostringstream o;
    const ModelConfig& c = m.config();
    auto axis_line = [&](const char* label, AxisId id, const Axis& a, int st) {
        o << label << a.position();
        if (a.moving()) o << " -> " << a.target();
        o << ", status " << st << " " << axis_status_name(id, st) << "\n";
    };
    o << "address " << int(c.address) << " (\"" << char(c.address) << "\"), " << c.satellites.size()
      << " satellites, " << c.rate << " counts/s, " << c.baud << " bit/s\n";
    axis_line("azimuth   ", AxisId::az, m.az_axis(), m.az_status());
    axis_line("elevation ", AxisId::el, m.el_axis(), m.el_status());
    static const char* const pol_letters[] = {"H", "h", "V", "v", "blank", "none"};
    // pol_character is 32, plus 8 with automatic polarization on, plus an index from 0 to 4. The
    // remainder drops the 8: 42 gives 10, then 2, which is "V". The letters have to stay in the
    // order of that index.
    const int pol_index = (m.pol_character() - 32) % 8;
    o << "polarizer " << m.pol() << " (" << pol_letters[pol_index] << "), status " << m.pol_status()
      << " " << pol_status_name(m.pol_status()) << ", automatic polarization "
      << (m.autopol() ? "on" : "off") << "\n";
    o << "satellite ";
    if (const auto s = m.shown_satellite()) {
        o << c.satellites[*s].name << (m.satellite_character() == 32 ? " (on it)" : " (near it)");
    } else {
        o << "none";
    }
    // The target is kept after its move has ended, so auto_move has to be asked as well.
    if (m.auto_move() && m.auto_target())
        o << ", Auto move to " << c.satellites[*m.auto_target()].name;
    o << "\n";
    o << "system    " << m.system_status() << " " << system_status_name(m.system_status())
      << (m.starting_up() ? ", starting up" : "") << "\n";
    // Indexed by the value of LineMode, so the words have to follow the order of that enum.
    static const char* const modes[] = {"normal", "off line", "silent", "NAK"};
    o << "line      " << modes[static_cast<int>(m.line_mode())] << ", reply delay "
      << m.reply_delay_us() / 1000 << " ms, " << m.extra_bytes() << " extra bytes, ";
    if (m.truncate())
        o << "replies cut to " << *m.truncate() << " bytes\n";
    else
        o << "replies whole\n";
    const auto& n = m.counters();
    // The first five counts come from handle_frame, which adds one to a single count for each
    // frame it gets; the last two are kept by the reader.
    o << "frames    " << n.answered << " answered, " << n.refused << " refused (NAK), " << n.offline
      << " answered off line, " << n.unheard << " unheard, " << n.other_address
      << " for another address; " << m.reader().dropped_frames() << " cut short or too long, "
      << m.reader().discarded_bytes() << " bytes discarded\n";
    o << "output    " << m.queued_bytes() << " bytes waiting to go out, " << m.dropped_bytes()
      << " dropped (at most " << max_queued_bytes << " wait)";
    return o.str();
}

}  // namespace sim
