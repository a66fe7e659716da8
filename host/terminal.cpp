#include "host/terminal.h"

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

#include "host/curses_caps.h"
#include "host/curses_cells.h"
#include "host/key_decoder.h"
#include "host/screen_text.h"
#include "host/terminal_restore.h"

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

struct CursorState {
    bool visible = false;
    int row = 0, col = 0;
    friend bool operator==(const CursorState&, const CursorState&) = default;
};

// The terminal is also the source of the keys: its input descriptor, waited on by the pump.
class CursesTerminal final : public Terminal, public Source {
  public:
    CursesTerminal(const Device& device, EventPump& pump, Keyboard& keyboard, SignalWatch& signals,
                   const Options& options)
        : device_(device), pump_(pump), keyboard_(keyboard), signals_(signals), options_(options) {}
    ~CursesTerminal() override { give_back(); }

    bool start(std::string& error);
    std::string give_back() override;

    void present(const CellScreen& screen) override;
    void set_final_screen(const CellScreen& screen) override { final_ = screen; }
    void beep() override { ::beep(); }

    int poll_fd() const override { return device_.in_fd; }
    void on_ready(short revents) override;
    std::optional<std::int64_t> due_us() const override { return decoder_.due_us(); }
    void on_due(std::int64_t now_us) override;

  private:
    // Reads what has arrived; false when the terminal is gone.
    bool read_input(bool keep);

    bool too_small() const { return LINES < screen_rows || COLS < screen_cols; }
    void wait_for_size();
    void show_size_message();
    void apply_resize();
    void take_size();  // the terminal's size as it is now
    void set_cursor(int visibility);

    Device device_;
    EventPump& pump_;
    Keyboard& keyboard_;
    SignalWatch& signals_;
    Options options_;

    termios saved_in_{}, saved_out_{};
    bool modes_saved_ = false;
    std::optional<EmergencyRestore> emergency_;
    bool utf8_ = false;
    FILE* out_file_ = nullptr;
    FILE* in_file_ = nullptr;
    SCREEN* screen_ = nullptr;
    std::optional<CursesCells> cells_;
    std::optional<SourceRegistration> registration_;

    KeyDecoder decoder_;
    std::vector<Key> decoded_;

    std::array<Cell, screen_cells> shown_{};
    bool shown_valid_ = false;  // false: every cell is drawn on the next present
    CursorState shown_cursor_{};
    bool cursor_known_ = false;
    int cursor_visibility_ = -1;  // as last set with curs_set, -1 before
    bool resize_pending_ = false;
    std::optional<CellScreen> final_;
    bool given_back_ = false;
};

bool CursesTerminal::start(std::string& error) {
    const int in = device_.in_fd, out = device_.out_fd;
    if (!::isatty(in) || !::isatty(out)) {
        error =
            "standard input and output must be a terminal: this program runs full-screen "
            "on the terminal it is started from";
        return false;
    }
    if (::tcgetattr(in, &saved_in_) != 0 || ::tcgetattr(out, &saved_out_) != 0) {
        error = "cannot read the terminal's settings: " + errno_text();
        return false;
    }
    modes_saved_ = true;
    emergency_.emplace(in, saved_in_, out, saved_out_);

    utf8_ = set_up_locale();
    const char* type = device_.term_type.empty() ? std::getenv("TERM") : device_.term_type.c_str();
    if (!type || !*type) {
        error = "TERM is not set, so the kind of terminal is not known";
        return false;
    }
    // Descriptors of our own, so that closing the curses streams leaves the program's alone.
    const int out_copy = ::fcntl(out, F_DUPFD_CLOEXEC, 3);
    const int in_copy = ::fcntl(in, F_DUPFD_CLOEXEC, 3);
    out_file_ = out_copy >= 0 ? ::fdopen(out_copy, "w") : nullptr;
    in_file_ = in_copy >= 0 ? ::fdopen(in_copy, "r") : nullptr;
    if (!out_file_ || !in_file_) {
        if (!out_file_ && out_copy >= 0) ::close(out_copy);
        if (!in_file_ && in_copy >= 0) ::close(in_copy);
        error = "cannot open the terminal: " + errno_text();
        return false;
    }

    // The size comes from the terminal itself, not from LINES and COLUMNS that may be stale.
    use_tioctl(TRUE);
    screen_ = newterm(type, out_file_, in_file_);
    if (!screen_) {
        error = std::string("the terminal type \"") + type + "\" is not known here";
        return false;
    }
    set_term(screen_);
    take_size();
    const char* cup = tigetstr("cup");
    if (!cup || cup == reinterpret_cast<const char*>(-1)) {
        error = std::string("the terminal type \"") + type +
                "\" cannot place the cursor; run this program in a full-screen terminal";
        return false;
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // The library never reads keys, and a refresh must never be put off because keys are
    // waiting: present() hands each change over once.
    typeahead(-1);
    set_escdelay(25);
    if (has_colors()) start_color();
    cells_.emplace(utf8_);

    // Keys come in byte by byte, unechoed and untranslated; Ctrl-C still interrupts, and
    // Ctrl-S cannot stop the output.
    termios t = saved_in_;
    if (::tcgetattr(in, &t) == 0) {
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
        // NOFLSH: a Ctrl-C must not cut an escape sequence short in the output queue.
        t.c_lflag |= ISIG | NOFLSH;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(in, TCSADRAIN, &t);
    }
    def_prog_mode();
    emergency_->set_exit_sequence(curses_exit_sequence());

    signals_.on_resize([this] { resize_pending_ = true; });
    registration_.emplace(pump_, *this);
    return true;
}

std::string CursesTerminal::give_back() {
    if (given_back_) return {};
    given_back_ = true;
    registration_.reset();
    const bool had_screen = screen_ != nullptr;
    if (screen_) {
        signals_.on_resize(nullptr);
        set_term(screen_);
        endwin();  // colours, cursor, the normal screen and the shell's modes back
        delscreen(screen_);
        screen_ = nullptr;
    }
    if (out_file_) std::fclose(out_file_);
    if (in_file_) std::fclose(in_file_);
    out_file_ = in_file_ = nullptr;
    if (modes_saved_) {
        ::tcsetattr(device_.in_fd, TCSADRAIN, &saved_in_);
        if (device_.out_fd != device_.in_fd) ::tcsetattr(device_.out_fd, TCSADRAIN, &saved_out_);
    }
    emergency_.reset();
    if (had_screen && options_.print_final_screen && final_) {
        if (const int err = write_all(device_.out_fd, screen_text(*final_, utf8_)))
            return std::strerror(err);
    }
    return {};
}

void CursesTerminal::set_cursor(int visibility) {
    if (cursor_visibility_ == visibility) return;
    curs_set(visibility);
    cursor_visibility_ = visibility;
}

void CursesTerminal::present(const CellScreen& screen) {
    if (resize_pending_) apply_resize();
    while (too_small()) wait_for_size();

    bool drew = false;
    const auto& cells = screen.cells();
    if (!shown_valid_ || cells != shown_) {
        for (int i = 0; i < screen_cells; ++i) {
            if (shown_valid_ && cells[i] == shown_[i]) continue;
            cells_->draw(i / screen_cols, i % screen_cols, cell_char(cells[i]),
                         cell_attr(cells[i]));
        }
        shown_ = cells;
        shown_valid_ = true;
        drew = true;
    }
    CursorState cursor;
    if (screen.cursor_visible && CellScreen::on_screen(screen.cursor_row, screen.cursor_col))
        cursor = CursorState{true, screen.cursor_row, screen.cursor_col};
    if (!drew && cursor_known_ && cursor == shown_cursor_) return;  // nothing to do: no output

    if (!cursor.visible) set_cursor(0);
    if (cursor.visible) wmove(stdscr, cursor.row - 1, cursor.col - 1);
    leaveok(stdscr, cursor.visible ? FALSE : TRUE);
    wnoutrefresh(stdscr);
    doupdate();
    if (cursor.visible) set_cursor(1);
    shown_cursor_ = cursor;
    cursor_known_ = true;
}

void CursesTerminal::take_size() {
    winsize ws{};
    if (::ioctl(device_.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS))
        resizeterm(ws.ws_row, ws.ws_col);
}

void CursesTerminal::apply_resize() {
    resize_pending_ = false;
    take_size();
    wclear(stdscr);  // the next refresh clears the terminal and draws every cell again
    shown_valid_ = false;
    cursor_known_ = false;
    if (emergency_) emergency_->set_exit_sequence(curses_exit_sequence());
}

void CursesTerminal::show_size_message() {
    char text[200];
    std::snprintf(text, sizeof text,
                  "This program needs a terminal of at least %d x %d; this one is %d x %d. "
                  "Please enlarge it.",
                  screen_cols, screen_rows, COLS, LINES);
    werase(stdscr);
    wattrset(stdscr, A_NORMAL);
    // Word-wrapped to the width there is.
    const std::string words(text);
    int row = 0;
    std::string line;
    std::size_t pos = 0;
    while (pos < words.size() && row < LINES) {
        std::size_t end = words.find(' ', pos);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > COLS) {
            mvwaddnstr(stdscr, row++, 0, line.c_str(), COLS);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() && row < LINES) mvwaddnstr(stdscr, row, 0, line.c_str(), COLS);
    set_cursor(0);
    wnoutrefresh(stdscr);
    doupdate();
    shown_valid_ = false;
    cursor_known_ = false;
}

void CursesTerminal::wait_for_size() {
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

bool CursesTerminal::read_input(bool keep) {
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

void CursesTerminal::on_ready(short) {
    // A terminal that is gone ends the program as a hang-up does.
    if (!read_input(true)) throw Interrupted(SIGHUP);
}

void CursesTerminal::on_due(std::int64_t now_us) {
    decoded_.clear();
    decoder_.expire(now_us, decoded_);
    for (const Key& k : decoded_) keyboard_.push(k);
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(const Device& device, EventPump& pump, Keyboard& keyboard,
                                         SignalWatch& signals, const Options& options,
                                         std::string& error) {
    auto t = std::make_unique<CursesTerminal>(device, pump, keyboard, signals, options);
    if (!t->start(error)) return nullptr;
    return t;
}

}  // namespace host
