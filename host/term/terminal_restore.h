#pragma once
// The last-resort restore of the user's terminal, for the ways out on which no destructor
// runs: a crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL), exit(), and a program that a
// signal ends at once because it did not get out in time (signals.h). Everything it needs is
// prepared beforehand, so that the signal handler only calls tcsetattr(), fcntl(), poll() and
// write(); after a crash the signal goes on to the handler it had before (the default action:
// the crash is still reported and dumped as ever).
#include <termios.h>

#include <csignal>
#include <string_view>

namespace host {

class EmergencyRestore {
  public:
    // Arms the restore of the terminal on in_fd and out_fd (the same device, or two) to the
    // modes saved before the program changed them. Only one may be armed at a time.
    EmergencyRestore(int in_fd, const termios& in_mode, int out_fd, const termios& out_mode);
    // Disarms it and puts the previous handlers back.
    ~EmergencyRestore();
    EmergencyRestore(const EmergencyRestore&) = delete;
    EmergencyRestore& operator=(const EmergencyRestore&) = delete;

    // The bytes that take the terminal out of full-screen mode (colours and cursor back, the
    // alternate screen left), written before the modes are restored.
    void set_exit_sequence(std::string_view bytes);
};

}  // namespace host
