#include "host/term/real_platform.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>

#include "host/core/signals.h"
#include "host/net/port_by_name.h"

namespace host {
namespace {

void report(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::fflush(stderr);
}

}  // namespace

int run_on_terminal(const Terminal::Options& options, const std::function<int(Platform&)>& body) {
    int status = 1;
    std::string failure, lost;
    try {
        SteadyClock clock;
        PollPump pump(clock);
        CellScreen screen;
        Keyboard keyboard(pump);
        // Before the terminal is opened, which hands its resizes to it.
        SignalWatch signals(options.stop_grace_ms);
        SourceRegistration signals_registration(pump, signals);
        Result<std::unique_ptr<Terminal>> opened =
            Terminal::open(Terminal::Device{}, pump, keyboard, signals, options);
        if (!opened) {
            report(opened.reason());
            return 1;
        }
        const std::unique_ptr<Terminal> terminal = *std::move(opened);
        Console console(screen, keyboard, *terminal);
        PortOpener serial(pump);
        Platform platform{clock, pump, screen, keyboard, console, *terminal, serial};
        pump.set_before_wait([&] { terminal->present(screen); });
        try {
            status = body(platform);
        } catch (const Interrupted& e) {
            status = e.exit_status();
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "stopped by an unexpected failure";
        }
        pump.set_before_wait(nullptr);
        terminal->set_final_screen(screen);
        if (const Result<void> given_back = terminal->finish(); !given_back)
            lost = given_back.reason();
    } catch (const Interrupted& e) {
        status = e.exit_status();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The terminal is back as it was: now the message can be read.
    if (!failure.empty()) {
        report(failure);
        status = 1;
    }
    // The last screen is the program's result: one that did not reach the terminal is a
    // failure (status 1, unless the program had ended with a status of its own).
    if (!lost.empty()) {
        report("cannot write the last screen to the terminal: " + lost);
        if (status == 0) status = 1;
    }
    return status;
}

}  // namespace host
