// ctlpanel: the operator's control panel of the MX8100 positioner.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ctlpanel/main/command_line.h"
#include "ctlpanel/main/control_panel.h"
#include "host/core/run_main.h"
#include "host/term/real_platform.h"

namespace {

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (auto status = panel::handle_command_line(args, std::cout, std::cerr)) return *status;

    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    if (ec) {
        std::cerr << "ctlpanel: cannot find the current directory: " << ec.message() << "\n";
        return 1;
    }
    // The configuration is read before the terminal is taken over: a file that cannot be read
    // is reported on a terminal left as it was.
    const panel::PanelFiles files = panel::PanelFiles::in(dir);
    panel::PanelConfig config;
    try {
        config = panel::parse_config(panel::read_whole_file(files.config), files.config);
    } catch (const panel::PanelError& e) {
        std::cerr << "ctlpanel: " << e.reason() << "\n";
        return 1;
    }

    std::string farewell;
    host::Terminal::Options options;
    options.print_final_screen = false;  // the panel ends on the screen it started from
    const int status = host::run_on_terminal(options, [&](host::Platform& platform) {
        panel::ControlPanel control_panel(platform, files, config);
        const int s = control_panel.start_up();
        farewell = control_panel.farewell();
        return s;
    });
    if (!farewell.empty()) std::cerr << farewell << "\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    return host::run_main("ctlpanel", [&] { return run(argc, argv); });
}
