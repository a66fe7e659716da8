#pragma once
// A program run as a child process by a test or a measurement: its standard streams on pipes,
// on /dev/null, left as they are, or on a pseudo-terminal that becomes its controlling
// terminal; what it writes collected as it comes; its end waited for with a time limit, and
// the kernel's account of it. A child still running when its owner goes is killed.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host::testing {

// The steady clock's microseconds, as OutputReader stamps what comes.
std::int64_t steady_now_us();

// What a process writes on a pipe or on a pseudo-terminal's master side, kept as it comes.
// The descriptor is not its own.
class OutputReader {
  public:
    explicit OutputReader(int fd = -1) : fd_(fd) {}

    int fd() const { return fd_; }
    // Everything read so far, and when the last of it came.
    const std::string& text() const { return text_; }
    std::int64_t last_output_us() const { return last_output_us_; }
    bool closed() const { return closed_; }

    // One read of what is there, waiting up to timeout_ms; false at the end of the output.
    bool read_once(int timeout_ms);
    // Reads what comes within ms milliseconds.
    void read_for(int ms);
    // Reads until the text has come (true) or the time is up.
    bool wait_for_text(std::string_view text, int timeout_ms);
    // Reads until nothing has come for quiet_ms (true), or timeout_ms have passed.
    bool wait_for_quiet(int quiet_ms, int timeout_ms);
    // The next line not yet taken (without its line end), waiting up to timeout_ms.
    std::optional<std::string> take_line(int timeout_ms);

  private:
    int fd_;
    std::string text_;
    std::size_t taken_ = 0;
    std::int64_t last_output_us_ = 0;
    bool closed_ = false;
};

// closed: the descriptor is not open in the child; full: /dev/full, which refuses every
// write as a full disk does.
enum class Stream { pipe, null, inherit, terminal, closed, full };

struct ChildOptions {
    ChildOptions() = default;
    ChildOptions(Stream in_, Stream out_, Stream err_) : in(in_), out(out_), err(err_) {}

    Stream in = Stream::pipe, out = Stream::pipe, err = Stream::pipe;
    // For Stream::terminal: a pseudo-terminal's slave side. The child leads a session of its
    // own with it as the controlling terminal.
    std::string terminal;
    std::vector<std::string> env;    // "NAME=value", set in the child's environment
    std::vector<std::string> unset;  // names taken out of it first
    std::string dir;                 // the working directory, when not empty
};

class ChildProcess {
  public:
    // Throws std::runtime_error when the program cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const ChildOptions& options = {});
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Standard output and error, where they are pipes.
    OutputReader& out() { return out_; }
    OutputReader& err() { return err_; }
    const OutputReader& out() const { return out_; }
    const OutputReader& err() const { return err_; }

    // Writes to standard input (a pipe); false when the pipe refused it.
    bool write_input(std::string_view bytes);
    void close_input();

    void signal(int signo);
    // False once it has ended.
    bool running();

    struct End {
        int status = -1;         // as waitpid gives it
        long peak_rss_kib = -1;  // ru_maxrss
        bool timed_out = false;  // killed at the time limit
        bool exited_normally() const;
        int exit_code() const;  // -1 when it did not exit by itself
    };
    // Waits for the end, reading its pipes meanwhile (a child blocked on a full pipe never
    // ends); SIGKILL after timeout_ms.
    End wait_end(int timeout_ms);

  private:
    bool reap(int options);
    void drain();

    pid_t pid_ = -1;
    int in_ = -1, out_fd_ = -1, err_fd_ = -1;
    OutputReader out_, err_;
    std::optional<End> end_;
};

}  // namespace host::testing
