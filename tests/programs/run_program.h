#pragma once
// One run of a program to its end: standard input from a text, standard output to a file (or
// closed), standard error collected; killed if it does not end within 10 s.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace programs::testing {

struct Ended {
    int status = -1;  // the exit status; -1 when it was killed or did not end
    std::string err;
};

struct Launch {
    std::vector<std::string> argv;  // the program first
    std::string input;
    std::string output = "/dev/null";  // empty: standard output closed
    std::string dir;                   // the working directory, if not this one
    std::vector<std::string> env;      // NAME=VALUE added to the environment
};

inline Ended run_program(const Launch& l) {
    Ended r;
    int in[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    if (l.output.empty())
        posix_spawn_file_actions_addclose(&fa, 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, l.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    if (!l.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, l.dir.c_str());
    std::vector<std::string> args = l.argv;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), l.env.begin(), l.env.end());
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(err[1]);
    if (spawned) {
        // Small inputs: the pipe takes them whole, and the program may not read them at all.
        [[maybe_unused]] const ssize_t n = ::write(in[1], l.input.data(), l.input.size());
    }
    ::close(in[1]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[512];
    for (bool open = spawned; open;) {
        pollfd p{err[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n <= 0)
                open = false;
            else
                r.err.append(buf, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() > until) break;
    }
    ::close(err[0]);
    if (!spawned) return r;
    int st = 0;
    while (::waitpid(pid, &st, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &st, 0);
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

}  // namespace programs::testing
