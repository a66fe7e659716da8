#include "host/term/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "host/term/key_decoder.h"
#include "host/term/screen_text.h"
#include "host/term/terminal_caps.h"
#include "host/term/terminal_restore.h"
#include "host/term/terminal_writer.h"

namespace host {
namespace {

bool codeset_is_utf8() {
    const char* cs = nl_langinfo(CODESET);
    return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

// The locale the environment asks for names UTF-8 (whether or not it is installed here).
bool environment_names_utf8() {
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
    }
    return false;
}

// Takes the user's locale and tells whether it is UTF-8. Numbers keep their C form whatever
// the locale ("%7.2f" prints a point and typed numbers are read with one).
bool set_up_locale() {
    const bool taken = std::setlocale(LC_ALL, "") != nullptr;
    std::setlocale(LC_NUMERIC, "C");
    if (codeset_is_utf8()) return true;
    // A UTF-8 locale that is not installed here: the terminal still shows UTF-8.
    if (!taken && environment_names_utf8() && std::setlocale(LC_CTYPE, "C.UTF-8"))
        return codeset_is_utf8();
    return false;
}

std::string errno_text() {
    return std::strerror(errno);
}

// Returns 0 or the errno of the failure.
int write_all(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// The terminal is also the source of the keys: its input descriptor, waited on by the pump.
class TtyTerminal final : public Terminal, public Source {
  public:
    TtyTerminal(const Device& device, EventPump& pump, Keyboard& keyboard, SignalWatch& signals,
                const Options& options)
        : device_(device), pump_(pump), keyboard_(keyboard), signals_(signals), options_(options) {}
    ~TtyTerminal() override { (void)finish(); }

    Result<void> start();
    Result<void> finish() override;

    void present(const CellScreen& screen) override;
    void set_final_screen(const CellScreen& screen) override { final_ = screen; }
    void beep() override {
        if (taken_) write_all(device_.out_fd, writer_->bell());
    }

    int poll_fd() const override { return device_.in_fd; }
    void on_ready(short revents) override;
    std::optional<std::int64_t> due_us() const override { return decoder_.due_us(); }
    void on_due(std::int64_t now_us) override;
    // The descriptor stays; the decoder's due time moves only as keys are read or expire.
    bool tells_changes() const override { return true; }

  private:
    // Taking the terminal (with the modes saved) and giving it back (modes, screen, cursor as
    // they were); around a stop, the same again.
    void take();
    void give_back();
    void set_program_modes();
    void take_again();  // continued after Ctrl-Z
    void continued();   // continued after a stop from outside

    // Reads what has arrived; false when the terminal is gone.
    bool read_input(bool keep);

    bool too_small() const { return rows_ < screen_rows || cols_ < screen_cols; }
    void wait_for_size();
    void show_size_message();
    void apply_resize();
    void take_size();  // the terminal's size as it is now

    Device device_;
    EventPump& pump_;
    Keyboard& keyboard_;
    SignalWatch& signals_;
    Options options_;

    termios saved_in_{}, saved_out_{};
    bool started_ = false;
    bool taken_ = false;  // the terminal is ours now: full-screen, keys unechoed
    std::optional<EmergencyRestore> emergency_;
    bool utf8_ = false;
    std::optional<TerminalWriter> writer_;
    int rows_ = screen_rows, cols_ = screen_cols;
    std::optional<SourceRegistration> registration_;

    KeyDecoder decoder_;
    std::vector<Key> decoded_;

    bool resize_pending_ = false;
    std::optional<CellScreen> final_;
    bool finished_ = false;
};

Result<void> TtyTerminal::start() {
    const int in = device_.in_fd, out = device_.out_fd;
    if (!::isatty(in) || !::isatty(out))
        return Result<void>::failure(
            "standard input and output must be a terminal: this program runs full-screen "
            "on the terminal it is started from");
    if (::tcgetattr(in, &saved_in_) != 0 || ::tcgetattr(out, &saved_out_) != 0)
        return Result<void>::failure("cannot read the terminal's settings: " + errno_text());

    utf8_ = set_up_locale();
    const char* env_type = std::getenv("TERM");
    const std::string type = !device_.term_type.empty() ? device_.term_type
                             : env_type                 ? std::string(env_type)
                                                        : std::string();
    const Result<TerminalCaps> caps = TerminalCaps::load(type);
    if (!caps) return Result<void>::failure(caps.reason());
    writer_.emplace(*caps, utf8_);
    take();
    started_ = true;

    signals_.on_resize([this] { resize_pending_ = true; });
    signals_.on_job_control(
        {[this] { give_back(); }, [this] { take_again(); }, [this] { continued(); }});
    registration_.emplace(pump_, *this);
    return {};
}

void TtyTerminal::set_program_modes() {
    const int in = device_.in_fd, out = device_.out_fd;
    // Keys come in byte by byte, unechoed and untranslated; Ctrl-C still interrupts, Ctrl-Z
    // still suspends, and Ctrl-S cannot stop the output.
    termios t = saved_in_;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    // NOFLSH: a Ctrl-C must not cut an escape sequence short in the output queue.
    t.c_lflag |= ISIG | NOFLSH;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(in, TCSADRAIN, &t);
    // A line feed moves down only, as the terminal writer counts on.
    termios o{};
    if (::tcgetattr(out, &o) == 0) {
        o.c_oflag &= ~static_cast<tcflag_t>(ONLCR | OCRNL | ONLRET);
        ::tcsetattr(out, TCSADRAIN, &o);
    }
}

void TtyTerminal::take() {
    take_size();
    emergency_.emplace(device_.in_fd, saved_in_, device_.out_fd, saved_out_);
    set_program_modes();
    taken_ = true;
    emergency_->set_exit_sequence(writer_->leave(rows_));
    write_all(device_.out_fd, writer_->enter());
}

void TtyTerminal::give_back() {
    if (!taken_) return;
    taken_ = false;
    write_all(device_.out_fd, writer_->leave(rows_));
    ::tcsetattr(device_.in_fd, TCSADRAIN, &saved_in_);
    if (device_.out_fd != device_.in_fd) ::tcsetattr(device_.out_fd, TCSADRAIN, &saved_out_);
    emergency_.reset();
}

void TtyTerminal::take_again() {
    // The modes the shell hands over now are the ones to give back later: what the user set
    // while the program was stopped (stty) stays. Only in the foreground, though: continued in
    // the background (bg), they are the shell's line editor's, and the first change of modes
    // stops the program again until it is brought to the foreground.
    if (::tcgetpgrp(device_.in_fd) == ::getpgrp()) {
        termios in{}, out{};
        if (::tcgetattr(device_.in_fd, &in) == 0 && ::tcgetattr(device_.out_fd, &out) == 0) {
            saved_in_ = in;
            saved_out_ = out;
        }
    }
    take();
    resize_pending_ = true;  // it may have been resized while stopped; and a size wait ends
    pump_.resumed();
}

void TtyTerminal::continued() {
    // Stopped and continued from outside: the shell may have had the terminal meanwhile.
    if (!taken_) return;
    set_program_modes();
    write_all(device_.out_fd, writer_->enter());
    resize_pending_ = true;
    pump_.resumed();
}

Result<void> TtyTerminal::finish() {
    if (finished_) return {};
    finished_ = true;
    registration_.reset();
    if (started_) {
        signals_.on_resize(nullptr);
        signals_.on_job_control({});
    }
    give_back();
    if (started_ && options_.print_final_screen && final_) {
        if (const int err = write_all(device_.out_fd, screen_text(*final_, utf8_)))
            return Result<void>::failure(std::strerror(err));
    }
    return {};
}

void TtyTerminal::present(const CellScreen& screen) {
    if (!taken_) return;
    if (resize_pending_) apply_resize();
    while (too_small()) wait_for_size();
    const std::string bytes = writer_->update(screen, rows_, cols_);
    if (!bytes.empty()) write_all(device_.out_fd, bytes);
}

void TtyTerminal::take_size() {
    winsize ws{};
    if (::ioctl(device_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows_ = ws.ws_row;
        cols_ = ws.ws_col;
    }
}

void TtyTerminal::apply_resize() {
    resize_pending_ = false;
    take_size();
    writer_->forget();  // the next present clears the terminal and draws every cell again
    if (emergency_) emergency_->set_exit_sequence(writer_->leave(rows_));
}

void TtyTerminal::show_size_message() {
    char text[200];
    std::snprintf(text, sizeof text,
                  "This program needs a terminal of at least %d x %d; this one is %d x %d. "
                  "Please enlarge it.",
                  screen_cols, screen_rows, cols_, rows_);
    write_all(device_.out_fd, writer_->message(text, rows_, cols_));
}
void TtyTerminal::wait_for_size() {
    show_size_message();
    for (;;) {
        pollfd fds[2] = {{signals_.poll_fd(), POLLIN, 0}, {device_.in_fd, POLLIN, 0}};
        if (::ppoll(fds, 2, nullptr, nullptr) < 0) continue;  // EINTR: the signal pipe has it
        // Keys typed while the screen cannot be seen are dropped: nobody saw what they answer.
        if (fds[1].revents != 0 && !read_input(false)) throw Interrupted(SIGHUP);
        if (fds[0].revents != 0) signals_.on_ready(fds[0].revents);  // Ctrl-C throws here
        if (resize_pending_) {
            apply_resize();
            return;
        }
    }
}

bool TtyTerminal::read_input(bool keep) {
    unsigned char buf[256];
    const ssize_t n = ::read(device_.in_fd, buf, sizeof buf);
    if (n < 0) return errno == EINTR || errno == EAGAIN;
    if (n == 0) return false;
    if (!keep) return true;
    const std::int64_t now = pump_.clock().now_us();
    decoded_.clear();
    for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], now, decoded_);
    for (const Key& k : decoded_) keyboard_.push(k);
    return true;
}

void TtyTerminal::on_ready(short) {
    // A terminal that is gone ends the program as a hang-up does.
    if (!read_input(true)) throw Interrupted(SIGHUP);
}

void TtyTerminal::on_due(std::int64_t now_us) {
    decoded_.clear();
    decoder_.expire(now_us, decoded_);
    for (const Key& k : decoded_) keyboard_.push(k);
}

}  // namespace

Result<std::unique_ptr<Terminal>> Terminal::open(const Device& device, EventPump& pump,
                                                 Keyboard& keyboard, SignalWatch& signals,
                                                 const Options& options) {
    auto t = std::make_unique<TtyTerminal>(device, pump, keyboard, signals, options);
    if (const Result<void> started = t->start(); !started)
        return Result<std::unique_ptr<Terminal>>::failure(started.reason());
    return t;
}

}  // namespace host
