/*
 * Turns one terminfo entry into plain strings, flags and numbers, and fills in the parameters of
 * those strings later. Loading makes the named entry the terminal library's current one, copies
 * out each capability through small helpers that reduce the library's several "absent" answers to
 * an empty string, false or 0, and then puts the previous entry back. What the caller receives
 * owns its text, so it outlives the library's entry. Expansion needs only a capability string and
 * numbers.
 */
#include "host/term/terminal_caps.h"

#include <fcntl.h>
#include <unistd.h>

// term.h defines a macro for every capability's long name: it stays in this file.
#include <term.h>

namespace host {
namespace {

// "$<5>" and the like: delays for terminals without flow control.
std::string without_padding(const char* s) {
    std::string out;
    for (; *s; ++s) {
        if (s[0] == '$' && s[1] == '<') {
            const char* end = s + 2;
            while (*end && *end != '>') ++end;
            // The loop's own ++s then steps over the '>', so "ab$<5>c" gives "abc". A "$<" that is
            // never closed is copied as ordinary text.
            if (*end == '>') {
                s = end;
                continue;
            }
        }
        out += *s;
    }
    return out;
}

std::string string_cap(const char* name) {
    const char* s = tigetstr(name);
    // The library returns null for a capability the entry lacks and -1 for a name that is not a
    // string capability; reading through the latter would crash.
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    return without_padding(s);
}

bool flag_cap(const char* name) {
    return tigetflag(name) > 0;
}

int number_cap(const char* name) {
    // Absent and non-numeric capabilities come back negative; as 0 they make has_colours() false
    // without a special case.
    const int n = tigetnum(name);
    return n > 0 ? n : 0;
}

// The terminal library's current terminal, put back as it was on every way out.
class TermEntry {
  public:
    TermEntry() : saved_(cur_term) {}
    ~TermEntry() {
        if (cur_term != saved_ && cur_term != nullptr) del_curterm(cur_term);
        set_curterm(saved_);
    }
    TermEntry(const TermEntry&) = delete;
    TermEntry& operator=(const TermEntry&) = delete;

  private:
    TERMINAL* saved_;
};

}  // namespace

Result<TerminalCaps> TerminalCaps::load(const std::string& name) {
    if (name.empty())
        return Result<TerminalCaps>::failure(
            "TERM is not set, so the kind of terminal is not known");
    // Must be constructed before setupterm() replaces cur_term, so that every return below
    // restores the earlier entry.
    TermEntry entry;
    // The descriptor only gives the library the line's speed: /dev/null keeps it away from the
    // user's terminal, whose modes it would otherwise read and keep.
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // With a null status pointer setupterm() would print its own message and exit the program on
    // an error.
    int status = 0;
    const int rc = setupterm(const_cast<char*>(name.c_str()), null_fd, &status);
    if (null_fd >= 0) ::close(null_fd);
    if (rc != 0)  // OK
        return Result<TerminalCaps>::failure("the terminal type \"" + name +
                                             "\" is not known here");
    TerminalCaps c;
    c.name = name;
    c.back_colour_erase = flag_cap("bce");
    c.auto_margins = flag_cap("am");
    c.late_wrap = flag_cap("xenl");
    c.colours = number_cap("colors");
    c.no_colour_video = number_cap("ncv");
    c.cookie_cells = number_cap("xmc");
    c.cup = string_cap("cup");
    c.home = string_cap("home");
    c.cr = string_cap("cr");
    c.cud1 = string_cap("cud1");
    c.hpa = string_cap("hpa");
    c.cuf = string_cap("cuf");
    c.cuf1 = string_cap("cuf1");
    c.clear = string_cap("clear");
    c.ed = string_cap("ed");
    c.el = string_cap("el");
    c.ech = string_cap("ech");
    c.sgr0 = string_cap("sgr0");
    c.sgr = string_cap("sgr");
    c.bold = string_cap("bold");
    c.dim = string_cap("dim");
    c.rev = string_cap("rev");
    c.blink = string_cap("blink");
    c.smul = string_cap("smul");
    c.smso = string_cap("smso");
    c.setaf = string_cap("setaf");
    c.setab = string_cap("setab");
    c.op = string_cap("op");
    c.civis = string_cap("civis");
    c.cnorm = string_cap("cnorm");
    c.smcup = string_cap("smcup");
    c.rmcup = string_cap("rmcup");
    c.rmkx = string_cap("rmkx");
    c.smacs = string_cap("smacs");
    c.rmacs = string_cap("rmacs");
    c.enacs = string_cap("enacs");
    c.acsc = string_cap("acsc");
    c.bel = string_cap("bel");
    // Cursor addressing is the one capability required here: TerminalWriter::move_to starts from
    // it and treats the other moves as shorter alternatives.
    if (c.cup.empty())
        return Result<TerminalCaps>::failure(
            "the terminal type \"" + name +
            "\" cannot place the cursor; run this program in a full-screen terminal");
    return c;
}

std::string TerminalCaps::expand(const std::string& cap, int p1, int p2, int p3, int p4, int p5,
                                 int p6, int p7, int p8, int p9) {
    if (cap.empty()) return {};
    const char* s = tiparm(cap.c_str(), p1, p2, p3, p4, p5, p6, p7, p8, p9);
    // The result lies in a buffer the library reuses, so it is copied before another call can
    // overwrite it.
    return s ? std::string(s) : std::string();
}

}  // namespace host
