// The memory floor of a full-screen program: on the C++ run-time, the terminal library takes
// the terminal over (in the user's locale), draws one line, and gives the terminal back.
#include <curses.h>

#include <clocale>
#include <iostream>

int main() {
    std::setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    if (has_colors()) start_color();
    mvaddstr(0, 0, "floor");
    refresh();
    endwin();
    std::cout << "floor" << std::endl;
    return 0;
}
