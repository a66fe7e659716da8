/*
 * Builds the key list for the help text in two passes over the menu table: the first finds the
 * longest word, the second writes the rows with their explanations lined up.
 */
#include "cmdterm/menu.h"

namespace cmdterm {

std::string menu_help() {
    std::size_t widest = 0;
    for (const MenuCommand& c : menu_commands) widest = std::max(widest, c.word.size());
    std::string text;
    for (const MenuCommand& c : menu_commands) {
        std::string_view word = c.word;
        if (word.ends_with(':')) word.remove_suffix(1);
        text += "  ";
        text += c.letter;
        text += ' ';
        text += word;
        if (!c.help.empty()) {
            // The longest word has 15 characters, so "Speed" without its colon gets 12 blanks.
            text.append(widest + 2 - word.size(), ' ');
            text += c.help;
        }
        text += '\n';
    }
    return text;
}

}  // namespace cmdterm
