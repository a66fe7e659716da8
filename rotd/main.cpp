// mx8krotd: the MX8100 dish on the network for tracking programs.
#include <iostream>
#include <string_view>
#include <vector>

#include "host/run_main.h"
#include "rotd/daemon.h"
#include "rotd/options.h"

namespace {

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    rotd::Options options;
    if (auto status = rotd::parse_options(args, std::cout, std::cerr, options)) return *status;
    return rotd::run_daemon(options, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    return host::run_main("mx8krotd", [&] { return run(argc, argv); });
}
