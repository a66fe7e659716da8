#pragma once
// The service terminal's command letters, A to W, in one table: the menu is drawn from it,
// --help lists it, and a letter chosen at the menu does what its row says.
#include <array>
#include <string>
#include <string_view>

#include "protocol/commands.h"

namespace cmdterm {

enum class Action {
    set_speed,     // a setting, shown on the menu's first line after its word
    set_duration,  //
    set_address,   //
    query_id,
    query,
    query_name,  // asks for the satellite index
    auto_move,   // asks for the polarization and the satellite name
    jog,         // the jog of the row's direction, at the speed and duration set
    pol,         // the row's polarizer move
    fixed,       // the row's command, which asks for nothing
    misc_typed,  // the misc frame with two typed characters
    exit,
};

struct MenuCommand {
    char letter;
    std::string_view word;  // on the menu after "A."
    int blanks;             // after the word on the menu: a setting's room and the gap
    bool line_end;          // the last on its menu line
    Action action;
    std::string_view help = {};  // what --help adds to the word
    protocol::JogDirection jog = {};
    protocol::PolarizerMove pol = {};
    protocol::Command (*command)() = nullptr;
};

using protocol::JogDirection;
using protocol::PolarizerMove;

// The commands of the rows that ask for nothing.
inline protocol::Command reset_azimuth() {
    return protocol::reset_drive(protocol::DriveAxis::azimuth);
}
inline protocol::Command reset_elevation() {
    return protocol::reset_drive(protocol::DriveAxis::elevation);
}
inline protocol::Command autopol_on() {
    return protocol::autopolarization(true);
}
inline protocol::Command autopol_off() {
    return protocol::autopolarization(false);
}

inline constexpr std::array<MenuCommand, 23> menu_commands = {{
    {'A', "Speed:", 3, false, Action::set_speed, "the jog speed: F fast, S slow"},
    {'B', "Duration:", 6, false, Action::set_duration, "the jog duration, 0 to 9999"},
    {'C', "Address:", 5, false, Action::set_address, "the device address, 49 to 111"},
    {'D', "Query_Id", 2, true, Action::query_id},
    {'E', "Query", 2, false, Action::query},
    {'F', "Query_Name", 2, false, Action::query_name, "asks for the index"},
    {'G', "Auto", 2, false, Action::auto_move, "asks for the polarization and the satellite name"},
    {'H', "Jog_East", 1, false, Action::jog, {}, JogDirection::east},
    {'I', "Jog_West", 2, false, Action::jog, {}, JogDirection::west},
    {'J', "Jog_Down", 1, false, Action::jog, {}, JogDirection::down},
    {'K', "Jog_Up", 0, true, Action::jog, {}, JogDirection::up},
    {'L', "Go_To_Hpol", 1, false, Action::pol, {}, {}, PolarizerMove::h},
    {'M', "Go_To_Vpol", 2, false, Action::pol, {}, {}, PolarizerMove::v},
    {'N', "Skew_Cw", 1, false, Action::pol, {}, {}, PolarizerMove::skew_cw},
    {'O', "Skew_Ccw", 2, false, Action::pol, {}, {}, PolarizerMove::skew_ccw},
    {'P', "Reset_Az", 1, false, Action::fixed, {}, {}, {}, reset_azimuth},
    {'Q', "Reset_El", 0, true, Action::fixed, {}, {}, {}, reset_elevation},
    {'R', "Autopol_Enable", 2, false, Action::fixed, {}, {}, {}, autopol_on},
    {'S', "Autopol_Disable", 2, false, Action::fixed, {}, {}, {}, autopol_off},
    {'T', "Az_El_Stop", 2, false, Action::jog, {}, JogDirection::none},
    {'U', "Reset_Pol", 2, false, Action::fixed, {}, {}, {}, protocol::reset_polarizer},
    {'V', "Misc", 2, false, Action::misc_typed, "asks for two characters"},
    {'W', "Exit", 0, true, Action::exit},
}};

// The letters run from A without a gap, so a letter finds its row by its place.
constexpr bool letters_in_order() {
    for (std::size_t i = 0; i < menu_commands.size(); ++i)
        if (menu_commands[i].letter != static_cast<char>('A' + i)) return false;
    return true;
}
static_assert(letters_in_order());

inline constexpr char last_letter = menu_commands.back().letter;

// The row of a letter from A to last_letter.
constexpr const MenuCommand& menu_command(char letter) {
    return menu_commands[static_cast<std::size_t>(letter - 'A')];
}

// The column of the menu area just after a command's word: where a setting's value goes.
constexpr int column_after_word(char letter) {
    int col = 1;
    for (const MenuCommand& c : menu_commands) {
        const int after = col + 2 + static_cast<int>(c.word.size());
        if (c.letter == letter) return after;
        col = c.line_end ? 1 : after + c.blanks;
    }
    return 0;
}

// One line a letter, for --help: the letter, its word and what it asks for.
std::string menu_help();

}  // namespace cmdterm
