#pragma once
// mx8ksim run as a child process for a test, with pipes on its standard input (fault
// commands), output (its device path, command answers) and error.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sim::testing {

class SimProcess {
  public:
    SimProcess(const std::string& program, std::vector<std::string> args) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_adddup2(&fa, err[1], 2);
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~SimProcess() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        close_stdin();
        ::close(out_);
        ::close(err_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool running() const { return pid_ > 0 && !status_; }

    // One line of standard output, waiting up to 5 s for it.
    std::string read_line() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            if (const auto nl = out_buf_.find('\n'); nl != std::string::npos) {
                std::string line = out_buf_.substr(0, nl);
                out_buf_.erase(0, nl + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{out_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return "<no line>";
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return "<end of output>";
            out_buf_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Writes to standard input; false when the pipe refused it.
    bool type(const std::string& s) {
        return ::write(in_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
    }
    // A console command; returns the first line of its answer (the command has taken effect
    // by then).
    std::string command(const std::string& line) {
        if (!type(line + "\n")) return "<write>";
        return read_line();
    }
    void close_stdin() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    void signal(int signo) { ::kill(pid_, signo); }
    // The exit status, waiting up to 5 s; -1 if it did not exit by itself.
    int wait_exit() {
        for (int i = 0; i < 500 && !status_; ++i) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_)
                status_ = st;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!status_ || !WIFEXITED(*status_)) return -1;
        return WEXITSTATUS(*status_);
    }
    // What it wrote on standard error so far (waiting up to 0.2 s for more).
    std::string error_output() {
        std::string s;
        char buf[512];
        pollfd p{err_, POLLIN, 0};
        while (::poll(&p, 1, 200) > 0) {
            const ssize_t n = ::read(err_, buf, sizeof buf);
            if (n <= 0) break;
            s.append(buf, static_cast<std::size_t>(n));
        }
        return s;
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_buf_;
    std::optional<int> status_;
};

}  // namespace sim::testing
