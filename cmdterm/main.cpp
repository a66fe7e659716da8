// cmdterm: the MX8100 service terminal.
#include <iostream>
#include <string_view>
#include <vector>

#include "cmdterm/command_line.h"
#include "cmdterm/command_terminal.h"
#include "host/core/run_main.h"
#include "host/term/real_platform.h"

namespace {

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // Comes before the terminal is set up, so help and errors go to the ordinary output streams.
    if (auto status = cmdterm::handle_command_line(args, std::cout, std::cerr)) return *status;

    host::Terminal::Options options;
    options.print_final_screen = true;  // an opening error stays readable after the end
    return host::run_on_terminal(options, [](host::Platform& platform) {
        // Created inside the callback because it keeps references to the platform and its console,
        // which must outlive it; its exit status is passed back through run_on_terminal.
        cmdterm::CommandTerminal terminal(platform);
        return terminal.run();
    });
}

}  // namespace

int main(int argc, char** argv) {
    return host::run_main("cmdterm", [&] { return run(argc, argv); });
}
