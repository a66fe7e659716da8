/*
 * Turns the text of a satellite list into checked records and finds records by name.
 * load_satellites reads the whole file and hands its text to parse_satellites, which cuts it into
 * lines, drops comments and blanks, and gives what is left of each line to parse_line for the
 * checks that need no other line. The limit of 40 and the uniqueness of names concern the list as
 * a whole and are checked in parse_satellites, which also puts file name and line number before
 * the reason. The first bad line ends the reading, so a caller gets the full list or a failure,
 * never a part.
 */
#include "sim/satellites.h"

#include <cctype>
#include <charconv>

#include "host/core/quoted.h"
#include "host/core/regular_file.h"

namespace sim {
namespace {

// The result is a view into s and lives no longer than the text behind it. A CR is cut at the end
// only, which makes a line ended by CR LF read like one ended by LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string upper(std::string_view s) {
    std::string out(s);
    // toupper is undefined for a negative value, which a plain char from 0x80 up can be; hence the
    // cast.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A count from 0 to 65535, digits only.
std::optional<std::uint16_t> parse_count(std::string_view s) {
    if (s.empty()) return std::nullopt;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use: "12x" gives 12 with end short of the
    // text's end, and is refused for that. As v is wider than 16 bits, 65536 is seen as too large
    // instead of wrapping to 0.
    if (ec != std::errc{} || end != s.data() + s.size() || v > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// The satellite of one data line, or what is wrong with it.
host::Result<Satellite> parse_line(std::string_view line) {
    auto wrong = [](std::string what) { return host::Result<Satellite>::failure(std::move(what)); };
    std::vector<std::string_view> fields;
    for (;;) {
        // Without a further comma, substr takes the whole rest. A trailing comma therefore makes
        // an empty last field: "A,1,2," has four fields and fails at the polarization, not at the
        // number of fields.
        const auto comma = line.find(',');
        fields.push_back(trim(line.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        line.remove_prefix(comma + 1);
    }
    if (fields.size() != 4)
        return wrong("expected 4 fields (NAME, AZ, EL, POL), found " +
                     std::to_string(fields.size()));
    const std::string_view name = fields[0];
    if (name.empty()) return wrong("the satellite name is empty");
    if (name.size() > name_width)
        return wrong("the satellite name " + host::quoted(name) + " is longer than 10 characters");
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < 0x20 || c > 0x7E)
            return wrong("the satellite name holds a character that is not printable ASCII");
    }
    const auto az = parse_count(fields[1]);
    if (!az)
        return wrong("the azimuth " + host::quoted(fields[1]) + " is not a count from 0 to 65535");
    const auto el = parse_count(fields[2]);
    if (!el)
        return wrong("the elevation " + host::quoted(fields[2]) +
                     " is not a count from 0 to 65535");
    const std::string pol = upper(fields[3]);
    if (pol != "H" && pol != "V")
        return wrong("the polarization " + host::quoted(fields[3]) + " is not H or V");
    return Satellite{std::string(name), *az, *el, pol[0]};
}

}  // namespace

// These entries do not pass through parse_line, so a new one has to keep its rules by hand: a name
// of at most 10 characters, different from the others in any case, and a capital H or V.
std::vector<Satellite> builtin_satellites() {
    // Azimuth and elevation counts for a dish near 50 N, 9 E: 200 counts a degree of azimuth
    // around 32768 due south, 500 counts a degree of elevation.
    return {
        {"TELSTAR 11", 43500, 9045, 'H'},  {"HISPASAT", 42016, 10988, 'V'},
        {"EUTELSAT5W", 36294, 15554, 'H'}, {"THOR", 35229, 15932, 'V'},
        {"EUTELSAT7", 33211, 16277, 'H'},  {"EUTELSAT9", 32690, 16288, 'V'},
        {"HOTBIRD", 31648, 16215, 'H'},    {"EUTELSAT16", 30872, 16078, 'V'},
        {"ASTRA 1", 30052, 15854, 'H'},    {"ASTRA 3", 28967, 15434, 'V'},
        {"BADR", 28349, 15129, 'H'},       {"ASTRA 2", 27812, 14825, 'V'},
    };
}

host::Result<std::vector<Satellite>> parse_satellites(std::string_view text,
                                                      const std::string& file_name) {
    std::vector<Satellite> sats;
    std::vector<std::size_t> line_of;  // where each satellite was read, for duplicates
    std::size_t line_no = 0;
    while (!text.empty()) {
        // Counted before blank lines are skipped, so that the number in a message is the line's
        // place in the file.
        ++line_no;
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // A last line without a newline empties the text and so ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (const auto hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        if (trim(line).empty()) continue;

        auto fail = [&](const std::string& what) {
            return host::Result<std::vector<Satellite>>::failure(
                file_name + ":" + std::to_string(line_no) + ": " + what);
        };
        host::Result<Satellite> read = parse_line(line);
        if (!read) return fail(read.reason());
        Satellite s = *std::move(read);
        // Tested once the line has been read: comments and blank lines may follow the 40th
        // satellite, and a malformed line is reported for its own error first.
        if (sats.size() == max_satellites)
            return fail("more than 40 satellites (the controller stores 40)");
        if (auto dup = find_satellite(sats, s.name))
            return fail("the satellite name " + host::quoted(s.name) + " is already used on line " +
                        std::to_string(line_of[*dup]));
        // sats and line_of grow together; the index find_satellite returns for a duplicate is used
        // in line_of.
        sats.push_back(std::move(s));
        line_of.push_back(line_no);
    }
    return sats;
}

host::Result<std::vector<Satellite>> load_satellites(const std::string& path) {
    std::string text;
    if (const host::FileError e = host::read_regular_file(path, host::default_read_limit, text)) {
        const bool opening =
            e.fault == host::FileFault::not_found || e.fault == host::FileFault::permission;
        return host::Result<std::vector<Satellite>>::failure(
            path + (opening ? ": cannot open: " : ": cannot read: ") + e.reason());
    }
    return parse_satellites(text, path);
}

std::optional<std::size_t> find_satellite(const std::vector<Satellite>& sats,
                                          std::string_view name) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    if (name.empty()) return std::nullopt;
    const std::string wanted = upper(name);
    for (std::size_t i = 0; i < sats.size(); ++i) {
        // Names that parse_satellites accepted cannot match twice, so the first match is the only
        // one there.
        if (upper(sats[i].name) == wanted) return i;
    }
    return std::nullopt;
}

}  // namespace sim
