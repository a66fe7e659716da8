/*
 * Turns typed requests into a command code with its parameter bytes, and reads such pairs back to
 * classify or name them. The enum values are themselves the bytes sent, so as_char is the whole
 * translation, while digits and padded keep the fields at fixed widths. The resets and the
 * automatic polarization switch share the misc command and differ in its two letters.
 */
#include "protocol/commands.h"

#include "protocol/fields.h"
#include "protocol/replies.h"

namespace protocol {
namespace {

constexpr char reset_letter = 'R';

char as_char(auto e) {
    return static_cast<char>(e);
}

}  // namespace

Command query_id() {
    return {cmd_query_id, {}};
}

Command query() {
    return {cmd_query, {}};
}

Command query_name(unsigned index) {
    return {cmd_query_name, digits(index, 2)};
}

Command auto_move(AutoPolarization pol, std::string_view satellite) {
    // One polarization byte and the 10 of the name make the 11 that parameter_length expects for
    // this code.
    return {cmd_auto, as_char(pol) + padded(satellite, sat_name_width)};
}

Command jog(JogDirection direction, JogSpeed speed, unsigned duration_ms) {
    // West, fast, 500 ms gives "WF0500"; the stop comes out as "XS1000".
    return {cmd_jog, std::string{as_char(direction), as_char(speed)} + digits(duration_ms, 4)};
}

Command stop() {
    return jog(JogDirection::none, JogSpeed::slow, stop_duration_ms);
}

Command polarizer(PolarizerMove move) {
    return {cmd_pol, std::string(1, as_char(move))};
}

Command reset_drive(DriveAxis axis) {
    return misc(reset_letter, as_char(axis));
}

Command reset_polarizer() {
    return misc(reset_letter, 'P');
}

Command autopolarization(bool on) {
    return misc('P', on ? 'N' : 'F');
}

Command misc(char first, char second) {
    return {cmd_misc, std::string{first, second}};
}

std::vector<std::uint8_t> build_frame(std::uint8_t address_byte, const Command& command) {
    return build_frame(address_byte, command.code, command.data);
}

bool moves_axes(char code, std::string_view data) {
    switch (code) {
        case cmd_auto:
        case cmd_jog:
            return true;
        case cmd_misc:
            return !data.empty() && data[0] == reset_letter;
        default:
            return false;
    }
}

bool is_stop(char code, std::string_view data) {
    // Speed and duration play no part, so a jog of no axis counts as the stop whatever follows its
    // first byte.
    return code == cmd_jog && !data.empty() && data[0] == as_char(JogDirection::none);
}

bool is_query(char code) {
    return code == cmd_query || code == cmd_query_id || code == cmd_query_name;
}

std::string command_name(char code, std::string_view data) {
    switch (code) {
        case cmd_query_id:
            return "Query_Id";
        case cmd_query:
            return "Query";
        case cmd_query_name:
            return "Query_Name " + std::string(data);
        case cmd_auto: {
            // Skips the polarization byte. The case for empty data is needed because substr(1) on
            // an empty string throws.
            std::string name(data.substr(data.empty() ? 0 : 1));
            while (!name.empty() && name.back() == ' ') name.pop_back();
            return "Auto to " + name;
        }
        case cmd_jog:
            if (is_stop(code, data)) return "the stop";
            return "a jog " + std::string(data);
        case cmd_pol:
            return "polarization " + std::string(data);
        case cmd_misc:
            return (moves_axes(code, data) ? "a reset " : "misc ") + std::string(data);
        default:
            return "command " + std::string(1, code);
    }
}

}  // namespace protocol
