/*
 * Starts a program with chosen streams, environment and directory, gathers what it writes and
 * tells how it ended. The constructor forks, the child turns itself into the program in become,
 * and a report pipe tells the parent whether exec worked. Output is read while a call waits for
 * it, through read_once, which appends to the reader's text. The end is collected once by reap and
 * kept in end_, which the later calls check before they touch the pid.
 */
#include "host/testing/child_process.h"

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
#include <cstring>
#include <stdexcept>

#include "host/core/clock.h"

extern char** environ;

namespace host::testing {
namespace {

// Rounds up, so the last part of a millisecond is slept through and not spun on with a timeout of
// 0: 1500 us left give 2 ms, a time gone by gives 0.
int ms_until(std::int64_t end_us) {
    return static_cast<int>(std::max<std::int64_t>(0, (end_us - steady_now_us() + 999) / 1000));
}

// An entry without '=' is its own name, so a bare name compares with a NAME=value entry.
std::string name_of(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The child's environment: this one's, less the names unset and those set anew.
std::vector<std::string> environment(const ChildOptions& o) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = name_of(entry);
        const auto is = [&](const std::string& s) { return name_of(s) == name; };
        if (std::none_of(o.unset.begin(), o.unset.end(), is) &&
            std::none_of(o.env.begin(), o.env.end(), is))
            out.push_back(entry);
    }
    out.insert(out.end(), o.env.begin(), o.env.end());
    return out;
}

// The pointers lead into the strings themselves, so the vector must outlive them unchanged; execve
// needs the null at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read = fds[0];
        write = fds[1];
    }
};

// In the child: errno on the report pipe, and an end.
[[noreturn]] void fail_child(int report) {
    // Taken before the write, which may change errno. The _exit after it skips the exit handlers
    // and stdio buffers copied from the parent.
    const int e = errno;
    [[maybe_unused]] ssize_t n = ::write(report, &e, sizeof e);
    ::_exit(127);
}

// In the child after fork: only calls that are safe there. Reports a failure on `report`.
[[noreturn]] void become(const std::string& program, char** argv, char** envp,
                         const ChildOptions& o, const int (&fds)[3], int report) {
    const auto fail = [report] { fail_child(report); };
    int terminal = -1;
    // setsid comes before the terminal is taken, because only a session leader can acquire a
    // controlling terminal.
    if (o.in == Stream::terminal || o.out == Stream::terminal || o.err == Stream::terminal) {
        ::setsid();
        terminal = ::open(o.terminal.c_str(), O_RDWR);  // the session's controlling terminal
        if (terminal < 0) fail();
        ::ioctl(terminal, TIOCSCTTY, 0);
    }
    const int null = ::open("/dev/null", O_RDWR);
    // Opened before any stream is closed, so that it cannot take a closed one's number.
    const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    const Stream streams[3] = {o.in, o.out, o.err};
    for (int i = 0; i < 3; ++i) {
        int from = -1;
        switch (streams[i]) {
            case Stream::pipe:
                from = fds[i];
                break;
            case Stream::null:
                from = null;
                break;
            case Stream::terminal:
                from = terminal;
                break;
            case Stream::inherit:
                continue;
            case Stream::closed:
                ::close(i);
                continue;
            case Stream::full:
                from = full;
                break;
        }
        // dup2 clears close-on-exec on the copy; a descriptor already in place keeps it
        if ((from == i ? ::fcntl(i, F_SETFD, 0) : ::dup2(from, i)) < 0) fail();
    }
    // Changed only after the terminal is opened, so a relative terminal path counts from the
    // parent's directory, but a relative program path counts from the new one.
    if (!o.dir.empty() && ::chdir(o.dir.c_str()) != 0) fail();
    ::execve(program.c_str(), argv, envp);
    fail_child(report);
}

}  // namespace

std::int64_t steady_now_us() {
    return SteadyClock().now_us();
}

// False means the stream is closed or absent; true does not promise new text, as a timeout or an
// interrupted call gives it too. A closed stream still sleeps for the timeout, so that loops
// calling this until a deadline do not spin.
bool OutputReader::read_once(int timeout_ms) {
    if (closed_ || fd_ < 0) {
        if (timeout_ms > 0) ::poll(nullptr, 0, timeout_ms);
        return false;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return true;
    char buf[8192];
    const ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got > 0) {
        last_output_us_ = steady_now_us();
        text_.append(buf, static_cast<std::size_t>(got));
        return true;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    closed_ = true;  // the pipe's end, or EIO on a master whose slave side is closed
    return false;
}

void OutputReader::read_for(int ms) {
    const std::int64_t end = steady_now_us() + ms * 1000LL;
    while (steady_now_us() < end) read_once(ms_until(end));
}

bool OutputReader::wait_for_text(std::string_view text, int timeout_ms) {
    const std::int64_t end = steady_now_us() + timeout_ms * 1000LL;
    // Searches everything gathered so far, including lines already taken, so a text split over two
    // reads is found.
    while (text_.find(text) == std::string::npos) {
        if (steady_now_us() >= end) return false;
        read_once(ms_until(end));
    }
    return true;
}

bool OutputReader::wait_for_quiet(int quiet_ms, int timeout_ms) {
    const std::int64_t end = steady_now_us() + timeout_ms * 1000LL;
    for (;;) {
        const std::int64_t now = steady_now_us();
        // Each read moves this moment on: with quiet_ms 50, output at 1000 ms sets it to 1050, and
        // more at 1030 sets it to 1080.
        const std::int64_t quiet_at = last_output_us_ + quiet_ms * 1000LL;
        if (quiet_at <= now) return true;
        if (now >= end) return false;
        read_once(ms_until(std::min(quiet_at, end)));
    }
}

std::optional<std::string> OutputReader::take_line(int timeout_ms) {
    const std::int64_t end = steady_now_us() + timeout_ms * 1000LL;
    for (;;) {
        // Looked for before the closed check, so lines gathered earlier still come out after the
        // end. From "ab\ncd" this returns "ab" and sets taken_ to 3; "cd" is not returned until
        // its newline arrives.
        if (const auto nl = text_.find('\n', taken_); nl != std::string::npos) {
            std::string line = text_.substr(taken_, nl - taken_);
            taken_ = nl + 1;
            return line;
        }
        if (closed_ || steady_now_us() >= end) return std::nullopt;
        read_once(ms_until(end));
    }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
    // All strings and pointer arrays are built before the fork, because the child should not
    // allocate memory.
    std::vector<std::string> arg_strings{program};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = environment(options);
    std::vector<char*> argv = pointers(arg_strings);
    std::vector<char*> envp = pointers(env_strings);

    std::optional<Pipe> pipes[3];
    for (int i = 0; i < 3; ++i) {
        const Stream s = i == 0 ? options.in : i == 1 ? options.out : options.err;
        if (s == Stream::pipe) pipes[i].emplace();
    }
    const int child_ends[3] = {pipes[0] ? pipes[0]->read : -1, pipes[1] ? pipes[1]->write : -1,
                               pipes[2] ? pipes[2]->write : -1};
    Pipe report;  // closed by a successful exec; carries errno when it fails
    pid_ = ::fork();
    if (pid_ == 0) become(program, argv.data(), envp.data(), options, child_ends, report.write);
    ::close(report.write);
    // The parent drops its copies of the child's ends; a write end kept open here would stop the
    // readers from ever seeing the end of the output.
    for (int fd : child_ends)
        if (fd >= 0) ::close(fd);
    if (pipes[0]) in_ = pipes[0]->write;
    if (pipes[1]) out_fd_ = pipes[1]->read;
    if (pipes[2]) err_fd_ = pipes[2]->read;
    out_ = OutputReader(out_fd_);
    err_ = OutputReader(err_fd_);

    int child_errno = 0;
    ssize_t n = -1;
    if (pid_ > 0) {
        // Blocks until exec closes the child's write end (n is 0) or the child sends its errno (n
        // above 0).
        while ((n = ::read(report.read, &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
        }
    }
    ::close(report.read);
    // A throwing constructor gets no destructor call, so the failed child is collected and the
    // parent's pipe ends are closed here.
    if (pid_ < 0 || n > 0) {
        const std::string reason = pid_ < 0 ? "fork failed" : std::strerror(child_errno);
        if (pid_ > 0) reap(0);
        pid_ = -1;
        close_input();
        if (out_fd_ >= 0) ::close(out_fd_);
        if (err_fd_ >= 0) ::close(err_fd_);
        throw std::runtime_error("cannot start " + program + ": " + reason);
    }
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(o.pid_),
      in_(o.in_),
      out_fd_(o.out_fd_),
      err_fd_(o.err_fd_),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)),
      end_(o.end_) {
    // Leaves the source with nothing to kill or close when it is destroyed.
    o.pid_ = -1;
    o.in_ = o.out_fd_ = o.err_fd_ = -1;
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !end_) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    close_input();
    if (out_fd_ >= 0) ::close(out_fd_);
    if (err_fd_ >= 0) ::close(err_fd_);
}

bool ChildProcess::write_input(std::string_view bytes) {
    return in_ >= 0 &&
           ::write(in_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void ChildProcess::close_input() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

void ChildProcess::signal(int signo) {
    // Once the child is collected its pid may belong to another process, so no signal is sent
    // then.
    if (pid_ > 0 && !end_) ::kill(pid_, signo);
}

bool ChildProcess::reap(int options) {
    if (end_) return true;
    int status = 0;
    rusage ru{};
    pid_t got;
    while ((got = ::wait4(pid_, &status, options, &ru)) < 0 && errno == EINTR) {
    }
    // With WNOHANG, wait4 returns 0 while the child still runs.
    if (got != pid_) return false;
    end_ = End{status, ru.ru_maxrss, false};
    return true;
}

bool ChildProcess::running() {
    return pid_ > 0 && !reap(WNOHANG);
}

// Takes only what is already there, without waiting. The cap of 10000 reads per stream ends the
// loop even if another process holding the pipe keeps writing.
void ChildProcess::drain() {
    for (OutputReader* r : {&out_, &err_})
        for (int i = 0; i < 10000 && !r->closed() && r->fd() >= 0; ++i) {
            pollfd p{r->fd(), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            r->read_once(0);
        }
}

ChildProcess::End ChildProcess::wait_end(int timeout_ms) {
    if (pid_ <= 0) return {};
    // The pidfd turns readable when the child ends, which wakes the poll at once; where it cannot
    // be had, the loop looks every 10 ms instead.
    const int pidfd = end_ ? -1 : static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    const std::int64_t until = steady_now_us() + timeout_ms * 1000LL;
    bool timed_out = false;
    while (!reap(WNOHANG)) {
        if (steady_now_us() >= until) {
            ::kill(pid_, SIGKILL);
            reap(0);
            timed_out = true;
            break;
        }
        // Both streams are read during the wait, or a child with a full pipe would block and never
        // end. A closed one is passed as -1, which poll ignores, since its hang-up would wake
        // every poll.
        pollfd p[3] = {{out_.closed() ? -1 : out_fd_, POLLIN, 0},
                       {err_.closed() ? -1 : err_fd_, POLLIN, 0},
                       {pidfd, POLLIN, 0}};
        ::poll(p, 3, std::min(ms_until(until), pidfd < 0 ? 10 : 100));
        if (p[0].revents) out_.read_once(0);
        if (p[1].revents) err_.read_once(0);
    }
    if (pidfd >= 0) ::close(pidfd);
    drain();  // what it wrote before it ended
    // Set after reap, which stores false.
    if (timed_out) end_->timed_out = true;
    return *end_;
}

bool ChildProcess::End::exited_normally() const {
    return status >= 0 && WIFEXITED(status);
}

// A wait status of 768 gives 3; a child killed by a signal gives -1.
int ChildProcess::End::exit_code() const {
    return exited_normally() ? WEXITSTATUS(status) : -1;
}

}  // namespace host::testing
