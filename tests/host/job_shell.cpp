// A stand-in for the user's shell, for the job control tests: started as the leader of a
// session on a terminal, it runs a program as the foreground job there and reports on standard
// error, a line each, what becomes of it: "job: started PID", "job: stopped SIGNAL",
// "job: exited STATUS", "job: killed SIGNAL". SIGUSR1 brings the job to the foreground and
// continues it, as `fg` does; SIGUSR2 continues it where it is, as `bg` does. When a job stops,
// the shell takes the terminal back (it is then the foreground), as a shell does. It ends with
// the job, with the job's status.
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

void report(const char* what, int n) {
    std::fprintf(stderr, "job: %s %d\n", what, n);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: job_shell PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    // A shell in the background of its own terminal may still hand the terminal over.
    std::signal(SIGTTOU, SIG_IGN);
    sigset_t watched, old;
    sigemptyset(&watched);
    sigaddset(&watched, SIGCHLD);
    sigaddset(&watched, SIGUSR1);
    sigaddset(&watched, SIGUSR2);
    sigprocmask(SIG_BLOCK, &watched, &old);
    const int events = signalfd(-1, &watched, SFD_CLOEXEC);
    if (events < 0) return 127;

    const pid_t job = fork();
    if (job < 0) return 127;
    if (job == 0) {
        // The job's own process group, in the foreground, before the program starts: as in
        // the shell itself, so that neither waits for the other.
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        std::signal(SIGTTOU, SIG_DFL);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        execv(argv[1], argv + 1);
        std::perror(argv[1]);
        _exit(127);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    report("started", job);

    for (;;) {
        signalfd_siginfo info{};
        if (read(events, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 127;
        if (info.ssi_signo == SIGUSR1) {
            tcsetpgrp(STDIN_FILENO, job);
            kill(-job, SIGCONT);
        } else if (info.ssi_signo == SIGUSR2) {
            kill(-job, SIGCONT);
        } else {
            int status = 0;
            while (waitpid(job, &status, WNOHANG | WUNTRACED) == job) {
                if (WIFSTOPPED(status)) {
                    tcsetpgrp(STDIN_FILENO, getpgrp());
                    report("stopped", WSTOPSIG(status));
                } else if (WIFEXITED(status)) {
                    report("exited", WEXITSTATUS(status));
                    return WEXITSTATUS(status);
                } else if (WIFSIGNALED(status)) {
                    report("killed", WTERMSIG(status));
                    return 128 + WTERMSIG(status);
                }
            }
        }
    }
}
