/*
 * Connects the calculator to the real terminal, standard streams and process arguments, and leaves
 * the choice of front end to run_program.
 */
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "dishcal/program.h"
#include "dishcal/screen_front.h"
#include "host/core/run_main.h"
#include "host/term/real_platform.h"

namespace {

int run(int argc, char** argv) {
    // Leaves out the program name; the views point into argv, which outlasts them.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // write_file is not given, so it keeps its default, write_site_file. The terminal is set up
    // only if run_program calls the screen function.
    const dishcal::ProgramIo io{
        isatty(STDIN_FILENO) == 1, std::cin, std::cout, std::cerr, [](dishcal::Calibration& c) {
            host::Terminal::Options options;
            options.print_final_screen = true;  // the results stay readable afterwards
            return host::run_on_terminal(options, [&c](host::Platform& p) {
                return dishcal::run_screen_calculator(p.console, c);
            });
        }};
    return dishcal::run_program(args, io);
}

}  // namespace

int main(int argc, char** argv) {
    return host::run_main(
        "dishcal", [&] { return run(argc, argv); }, dishcal::exit_unwritten);
}
