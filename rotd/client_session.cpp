/*
 * Cuts a client's bytes into lines, parses each into a request and gathers the answers in order of
 * arrival. Blank lines get no answer and a quit ends the loop; the rest go through answer_request,
 * which checks for an unknown verb, bad arguments and read-only mode, in that order, before it
 * calls the rotator. Past the unknown-verb check, the separator character carried by the request
 * picks the form of the answer: zero means plain, anything else extended.
 */
#include "rotd/client_session.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace rotd {
namespace {

std::string fixed(double v, int decimals) {
    char buf[64];
    // A value that shows as zero is shown without a minus sign.
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0.0;
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    // to_chars fails when the text does not fit the 64 characters, as for 1e70; the answer is then
    // a bare 0 without decimals.
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

std::string rprt_line(int code) {
    return "RPRT " + std::to_string(code) + "\n";
}

// Stop and reset count as well, so a read-only client cannot halt the dish either.
bool moves(Verb v) {
    return v == Verb::set_pos || v == Verb::stop || v == Verb::park || v == Verb::move ||
           v == Verb::reset;
}

// The extended answer: the name (with the arguments of a command that takes some), the
// labelled values, the result code.
std::string extended(const Request& r, const std::string& values, int code) {
    const std::string sep(1, r.extended);
    std::string s = r.name + ":";
    for (const std::string& a : r.args) s += " " + a;
    // Nothing is put between values and the RPRT line, so values that are not empty must end with
    // their own separator. With name N, arguments 10 and 20 and separator ; the text before RPRT
    // is "N: 10 20;".
    s += sep + values;
    return s + rprt_line(code);
}

std::string dump_state(const Limits& l, const std::string& sep, bool labelled) {
    // The plain form ignores sep and always breaks lines with a newline.
    if (!labelled)
        return "1\n2\nmin_az=" + six_decimals(l.min_az) + "\nmax_az=" + six_decimals(l.max_az) +
               "\nmin_el=" + six_decimals(l.min_el) + "\nmax_el=" + six_decimals(l.max_el) +
               "\nsouth_zero=0\nrot_type=AzEl\ndone\n";
    return "rotctld Protocol Ver: 1" + sep + "Rotor Model: 2" + sep +
           "Minimum Azimuth: " + six_decimals(l.min_az) + sep +
           "Maximum Azimuth: " + six_decimals(l.max_az) + sep +
           "Minimum Elevation: " + six_decimals(l.min_el) + sep +
           "Maximum Elevation: " + six_decimals(l.max_el) + sep + "South Zero: 0" + sep +
           "rot_type=AzEl" + sep + "done" + sep;
}

}  // namespace

std::string two_decimals(double v) {
    return fixed(v, 2);
}

std::string six_decimals(double v) {
    return fixed(v, 6);
}

std::string answer_request(const Request& r, Rotator& rot, bool read_only, ClientId from) {
    if (r.verb == Verb::unknown) return rprt_line(rprt::not_implemented);
    const std::string sep = r.extended ? std::string(1, r.extended) : "\n";
    auto plain_or_extended = [&](const std::string& values, int code) {
        // A plain query that succeeds returns its values with no RPRT line; one that fails returns
        // only the RPRT line.
        return r.extended ? extended(r, values, code)
                          : (code == rprt::ok ? values : rprt_line(code));
    };
    // Checked before read-only mode, so a malformed move from a read-only client is answered as
    // invalid, not rejected.
    if (!r.args_ok) return r.extended ? extended(r, "", rprt::invalid) : rprt_line(rprt::invalid);
    if (read_only && moves(r.verb))
        return r.extended ? extended(r, "", rprt::rejected) : rprt_line(rprt::rejected);

    int code = rprt::ok;
    switch (r.verb) {
        case Verb::get_pos: {
            const Position p = rot.position();
            if (p.code != rprt::ok) return plain_or_extended("", p.code);
            if (!r.extended)
                return two_decimals(p.azimuth) + "\n" + two_decimals(p.elevation) + "\n";
            return extended(r,
                            "Azimuth: " + two_decimals(p.azimuth) + sep +
                                "Elevation: " + two_decimals(p.elevation) + sep,
                            rprt::ok);
        }
        case Verb::get_info:
            return plain_or_extended((r.extended ? "Info: " : "") + rot.info() + sep, rprt::ok);
        case Verb::get_status:
            return plain_or_extended((r.extended ? "Status flags: " : "") + rot.status() + sep,
                                     rprt::ok);
        case Verb::dump_state:
            return plain_or_extended(dump_state(rot.limits(), sep, r.extended != 0), rprt::ok);
        case Verb::set_pos:
            code = rot.set_position(r.azimuth, r.elevation);
            break;
        case Verb::stop:
            code = rot.stop();
            break;
        case Verb::park:
            code = rot.park();
            break;
        case Verb::move:
            code = rot.move(r.direction, r.speed, from);
            break;
        case Verb::reset:
            code = rot.reset(r.reset);
            break;
        case Verb::quit:
        case Verb::unknown:
            return {};
    }
    // Commands have no values to show, so even a plain success is answered with its RPRT line.
    return r.extended ? extended(r, "", code) : rprt_line(code);
}

SessionOutput ClientSession::feed(std::string_view bytes) {
    SessionOutput out;
    for (const FramedLine& line : framer_.feed(bytes)) {
        // An overlong line is never parsed, but it still gets one answer and the session goes on.
        if (line.overlong) {
            out.text += rprt_line(rprt::invalid);
            continue;
        }
        if (line.text.find_first_not_of(" \t") == std::string::npos) continue;  // no command
        const Request r = parse_request(line.text);
        if (r.verb == Verb::quit) {
            out.close = true;
            // Lines after the quit in the same batch are dropped; answers already gathered are
            // still returned along with close.
            break;
        }
        out.text += answer_request(r, rotator_, read_only_, id_);
    }
    return out;
}

}  // namespace rotd
