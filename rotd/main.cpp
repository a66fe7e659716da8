// mx8krotd: the MX8100 dish on the network for tracking programs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <string_view>
#include <vector>

#include "host/core/run_main.h"
#include "rotd/daemon.h"
#include "rotd/gpredict_config.h"
#include "rotd/log_stamp.h"
#include "rotd/options.h"

namespace {

// A service started with a standard stream closed would give its number to the next file it
// opens, and the log would be written there: into the signal pipe (read as a signal, it ended
// the daemon at its first line), the serial port or a socket. Each closed one is put on
// /dev/null first.
void fill_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            const int null = ::open("/dev/null", O_RDWR);  // the lowest free number: fd
            if (null >= 0 && null != fd) ::close(null);
        }
}

int run(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    rotd::Options options;
    if (auto status = rotd::parse_options(args, std::cout, std::cerr, options)) return *status;
    if (options.print_gpredict_config)
        return rotd::print_gpredict_config(options, std::cout, std::cerr);
    // The log's reader gone (a broken pipe) loses the log, not the service.
    std::signal(SIGPIPE, SIG_IGN);
    // The journal stamps each line it collects; elsewhere the log carries its own time.
    const bool stamped =
        options.log_time == rotd::LogTime::on ||
        (options.log_time == rotd::LogTime::automatic && !rotd::journal_stream(STDERR_FILENO));
    return rotd::run_daemon(options, rotd::EventLog(STDERR_FILENO, stamped));
}

}  // namespace

int main(int argc, char** argv) {
    fill_closed_standard_streams();
    return host::run_main("mx8krotd", [&] { return run(argc, argv); });
}
