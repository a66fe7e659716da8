#pragma once
// The service terminal's command letters, A to W, in one table: the menu is drawn from it,
// --help lists it, and a letter chosen at the menu does what its row says.
#include <array>
#include <string>
#include <string_view>

namespace cmdterm {

enum class Action {
    set_speed,     // a setting, shown on the menu's first line after its word
    set_duration,  //
    set_address,   //
    query_id,
    query,
    query_name,  // asks for the satellite index
    auto_move,   // asks for the polarization and the satellite name
    jog,         // the jog frame with code1 as the direction
    pol,         // the polarization frame with code1
    misc,        // the misc frame with code1 and code2
    misc_typed,  // the misc frame with two typed characters
    exit,
};

struct MenuCommand {
    char letter;
    std::string_view word;  // on the menu after "A."
    int blanks;             // after the word on the menu: a setting's room and the gap
    bool line_end;          // the last on its menu line
    Action action;
    char code1 = 0, code2 = 0;
    std::string_view help = {};  // what --help adds to the word
};

inline constexpr std::array<MenuCommand, 23> menu_commands = {{
    {'A', "Speed:", 3, false, Action::set_speed, 0, 0, "the jog speed: F fast, S slow"},
    {'B', "Duration:", 6, false, Action::set_duration, 0, 0, "the jog duration, 0 to 9999"},
    {'C', "Address:", 5, false, Action::set_address, 0, 0, "the device address, 49 to 111"},
    {'D', "Query_Id", 2, true, Action::query_id},
    {'E', "Query", 2, false, Action::query},
    {'F', "Query_Name", 2, false, Action::query_name, 0, 0, "asks for the index"},
    {'G', "Auto", 2, false, Action::auto_move, 0, 0,
     "asks for the polarization and the satellite name"},
    {'H', "Jog_East", 1, false, Action::jog, 'E'},
    {'I', "Jog_West", 2, false, Action::jog, 'W'},
    {'J', "Jog_Down", 1, false, Action::jog, 'D'},
    {'K', "Jog_Up", 0, true, Action::jog, 'U'},
    {'L', "Go_To_Hpol", 1, false, Action::pol, 'H'},
    {'M', "Go_To_Vpol", 2, false, Action::pol, 'V'},
    {'N', "Skew_Cw", 1, false, Action::pol, 'C'},
    {'O', "Skew_Ccw", 2, false, Action::pol, 'W'},
    {'P', "Reset_Az", 1, false, Action::misc, 'R', 'A'},
    {'Q', "Reset_El", 0, true, Action::misc, 'R', 'E'},
    {'R', "Autopol_Enable", 2, false, Action::misc, 'P', 'N'},
    {'S', "Autopol_Disable", 2, false, Action::misc, 'P', 'F'},
    {'T', "Az_El_Stop", 2, false, Action::jog, 'X'},
    {'U', "Reset_Pol", 2, false, Action::misc, 'R', 'P'},
    {'V', "Misc", 2, false, Action::misc_typed, 0, 0, "asks for two characters"},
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
