#include "bench/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/clock.h"

namespace bench {
namespace {

std::vector<char*> argv_of(const std::string& program, const std::vector<std::string>& args,
                           std::vector<std::string>& storage) {
    storage.clear();
    storage.push_back(program);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

[[noreturn]] void exec_or_die(const std::string& program, std::vector<char*>& argv) {
    ::execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::int64_t now_us() {
    return host::SteadyClock().now_us();
}

Child::Child(pid_t pid, int fd, std::optional<host::PseudoTerminal> pty)
    : pid_(pid), fd_(fd), pty_(std::move(pty)) {}

Child::Child(Child&& o) noexcept
    : pid_(o.pid_),
      fd_(o.fd_),
      pty_(std::move(o.pty_)),
      ended_(o.ended_),
      output_closed_(o.output_closed_),
      output_(std::move(o.output_)),
      last_output_us_(o.last_output_us_) {
    o.pid_ = -1;
    o.fd_ = -1;
    o.pty_.reset();
}

Child::~Child() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!pty_ && fd_ >= 0) ::close(fd_);  // a pseudo-terminal closes its master itself
}

Child Child::on_terminal(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& dir) {
    std::string error;
    auto pty = host::PseudoTerminal::open(error);
    if (!pty) throw std::runtime_error(error);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ::ioctl(pty->master_fd(), TIOCSWINSZ, &ws);
    const std::string slave = pty->slave_path();
    std::vector<std::string> storage;
    auto argv = argv_of(program, args, storage);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // A session of its own whose controlling terminal is the slave side.
        ::setsid();
        const int fd = ::open(slave.c_str(), O_RDWR);
        if (fd < 0) _exit(127);
        ::ioctl(fd, TIOCSCTTY, 0);
        ::dup2(fd, 0);
        ::dup2(fd, 1);
        ::dup2(fd, 2);
        if (fd > 2) ::close(fd);
        if (!dir.empty() && ::chdir(dir.c_str()) != 0) _exit(127);
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        for (const std::string& e : env) {
            const auto eq = e.find('=');
            ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        exec_or_die(program, argv);
    }
    const int master = pty->master_fd();
    return Child(pid, master, std::move(pty));
}

Child Child::with_pipe(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> storage;
    auto argv = argv_of(program, args, storage);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(null, 2);
        exec_or_die(program, argv);
    }
    ::close(out[1]);
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    return Child(pid, out[0], std::nullopt);
}

bool Child::read_once(int timeout_ms) {
    if (output_closed_) {
        if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    const int n = ::poll(&p, 1, timeout_ms);
    if (n <= 0) return true;
    char buf[8192];
    const ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got > 0) {
        last_output_us_ = now_us();
        output_.append(buf, static_cast<std::size_t>(got));
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    output_closed_ = true;  // EIO on a master whose slave is closed, or the pipe's end
    return false;
}

void Child::read_for(int ms) {
    const std::int64_t end = now_us() + ms * 1000LL;
    for (std::int64_t left; (left = end - now_us()) > 0;)
        read_once(static_cast<int>((left + 999) / 1000));
}

bool Child::wait_for_text(std::string_view text, int timeout_ms) {
    const std::int64_t end = now_us() + timeout_ms * 1000LL;
    while (output_.find(text) == std::string::npos) {
        const std::int64_t left = end - now_us();
        if (left <= 0) return false;
        read_once(static_cast<int>((left + 999) / 1000));
    }
    return true;
}

bool Child::wait_for_quiet(int quiet_ms, int timeout_ms) {
    const std::int64_t end = now_us() + timeout_ms * 1000LL;
    for (;;) {
        const std::int64_t now = now_us();
        const std::int64_t quiet_at = last_output_us_ + quiet_ms * 1000LL;
        if (quiet_at <= now) return true;
        if (now >= end) return false;
        read_once(static_cast<int>((std::min(quiet_at, end) - now + 999) / 1000));
    }
}

std::optional<std::string> Child::read_line(int timeout_ms) {
    const std::int64_t end = now_us() + timeout_ms * 1000LL;
    for (;;) {
        if (const auto nl = output_.find('\n'); nl != std::string::npos)
            return output_.substr(0, nl);
        const std::int64_t left = end - now_us();
        if (left <= 0 || output_closed_) return std::nullopt;
        read_once(static_cast<int>((left + 999) / 1000));
    }
}

void Child::type(std::string_view keys) {
    [[maybe_unused]] ssize_t n = ::write(fd_, keys.data(), keys.size());
}

void Child::signal(int signo) {
    if (pid_ > 0 && !ended_) ::kill(pid_, signo);
}

Child::End Child::wait_end(int timeout_ms) {
    End end;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    const std::int64_t until = now_us() + timeout_ms * 1000LL;
    for (;;) {
        const std::int64_t left = until - now_us();
        if (left <= 0) {
            ::kill(pid_, SIGKILL);
            break;
        }
        // The output is read while waiting: a program blocked on a full terminal never ends.
        pollfd p[2] = {{output_closed_ ? -1 : fd_, POLLIN, 0}, {pidfd, POLLIN, 0}};
        ::poll(p, 2, static_cast<int>(std::min<std::int64_t>((left + 999) / 1000, 100)));
        if (p[0].revents) read_once(0);
        if (pidfd < 0 || p[1].revents) {
            int status = 0;
            rusage ru{};
            if (::wait4(pid_, &status, WNOHANG, &ru) == pid_) {
                ended_ = true;
                end.status = status;
                end.peak_rss_kib = ru.ru_maxrss;
                break;
            }
        }
    }
    if (!ended_) {
        int status = 0;
        rusage ru{};
        ::wait4(pid_, &status, 0, &ru);
        ended_ = true;
        end.status = status;
        end.peak_rss_kib = ru.ru_maxrss;
    }
    // What it wrote before it ended.
    for (int i = 0; i < 10000 && !output_closed_; ++i) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) break;
        read_once(0);
    }
    if (pidfd >= 0) ::close(pidfd);
    return end;
}

bool Child::End::exited_normally() const {
    return status >= 0 && WIFEXITED(status);
}
int Child::End::exit_code() const {
    return exited_normally() ? WEXITSTATUS(status) : -1;
}

CpuAccount cpu_account(pid_t pid) {
    CpuAccount a;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // After the command name in parentheses: state (field 3) ... utime (14), stime (15).
    const auto close = line.rfind(')');
    if (close != std::string::npos) {
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::atoll(field.c_str());
            if (i == 15) stime = std::atoll(field.c_str());
        }
        a.ticks = utime + stime;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            a.voluntary_switches = std::atoll(line.c_str() + 24);
        else if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            a.involuntary_switches = std::atoll(line.c_str() + 27);
    }
    return a;
}

long clock_ticks_per_second() {
    return ::sysconf(_SC_CLK_TCK);
}

}  // namespace bench
