/*
 * Puts a presenter on a pseudo-terminal and checks both directions: the bytes it writes for a
 * CellScreen, and the keys that typed bytes become. A test opens the terminal on the slave side,
 * fills the screen, calls present() and reads with pty.drain() what came since the previous drain,
 * so each update is judged by itself. Typed bytes go the other way, through the pump to the
 * keyboard. On a terminal that is too small present() blocks, so those tests end the wait from a
 * second thread. The last test turns a CellScreen into plain text with no terminal at all.
 */
#include "host/term/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/serial/pty.h"
#include "host/term/screen_text.h"
#include "tests/host/pty_session.h"

namespace host {
namespace {

// Written raw, this would set an xterm's window title (ESC ] 0 ; up to BEL) and then clear the
// screen (ESC [2J). As screen data it is 14 cells whose control codes have code page 437 glyphs.
constexpr std::string_view hostile = "\x1b]0;PWNED\x07\x1b[2J";

// One cell for each byte, which is a code page 437 code and not UTF-8; rows and columns count from
// 1. There is no wrapping, so the text must fit in its row.
void put(CellScreen& s, int row, int col, std::string_view text, std::uint8_t attr = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i)
        s.set(row, col + static_cast<int>(i), make_cell(static_cast<std::uint8_t>(text[i]), attr));
}

// The presenter on a pseudo-terminal that calls itself an xterm.
class TerminalTest : public ::testing::Test {
  protected:
    // The locale is set before the opening because it decides between Unicode glyphs and ASCII
    // output. A failed ASSERT returns from this function only, so the caller goes on with a null
    // `terminal` unless it checks.
    void open(const char* locale) {
        ::setenv("LC_ALL", locale, 1);
        auto opened = Terminal::open(Terminal::Device{pty.slave(), pty.slave(), "xterm-256color"},
                                     pump, keyboard, signals, {});
        ASSERT_TRUE(opened) << opened.reason();
        terminal = *std::move(opened);
    }

    testing::PtySession pty;
    SteadyClock clock;
    PollPump pump{clock};
    Keyboard keyboard{pump};
    SignalWatch signals;
    // Declared after the pump and the signals, so that it goes before either of them is destroyed.
    SourceRegistration signals_registration{pump, signals};
    CellScreen screen;
    // Last member, so destroyed first, while the pty, pump, keyboard and signals it was opened
    // with still exist.
    std::unique_ptr<Terminal> terminal;
};

TEST_F(TerminalTest, DataReachesTheTerminalOnlyAsGlyphs) {
    open("C.UTF-8");
    put(screen, 1, 1, hostile);
    put(screen, 25, 60, hostile, 0x1E);
    terminal->present(screen);
    const std::string out = pty.drain();
    // rfind() limited to position 0 is a test for "starts with".
    EXPECT_EQ(out.rfind("\x1b[?1049h", 0), 0u) << "something came before the alternate screen";
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
    // U+2190 is the glyph of code 0x1B and U+2022 that of 0x07.
    EXPECT_NE(out.find("\u2190]0;PWNED\u2022\u2190[2J"), std::string::npos) << out;
}

TEST_F(TerminalTest, WritesOnlyWhatChanged) {
    open("C.UTF-8");
    put(screen, 3, 5, "every cell once");
    terminal->present(screen);
    EXPECT_NE(pty.drain().find("every cell once"), std::string::npos);

    terminal->present(screen);
    EXPECT_EQ(pty.drain(), "");

    // Only the first cell differs, in character and colour; "very" in the output would mean that
    // unchanged neighbours were written again.
    put(screen, 3, 5, "E", 0x1E);
    terminal->present(screen);
    const std::string changed = pty.drain();
    EXPECT_NE(changed.find('E'), std::string::npos);
    EXPECT_EQ(changed.find("very"), std::string::npos) << changed;

    screen.cursor_visible = false;
    terminal->present(screen);
    EXPECT_NE(pty.drain().find("\x1b[?25l"), std::string::npos);
    screen.cursor_visible = true;
    screen.cursor_row = 10;
    screen.cursor_col = 20;
    terminal->present(screen);
    const std::string shown = pty.drain();
    // The cursor position sequence counts from 1 as the screen does, so row 10, column 20 appear
    // unchanged.
    EXPECT_NE(shown.find("\x1b[10;20H"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\x1b[?25h"), std::string::npos) << shown;
}

TEST_F(TerminalTest, WithoutUtf8BoxesUseLineDrawingAndTheRestLookAlikes) {
    open("C");
    // 0xDA 0xC4 0xBF is a box top with its corners, 0x82 is é, which becomes a plain e, and 0xDB
    // is a full block.
    put(screen, 1, 1, "\xDA\xC4\xBF caf\x82 \xDB");
    put(screen, 2, 1, hostile);
    terminal->present(screen);
    const std::string out = pty.drain();
    for (char c : out) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "not ASCII";
    // The corners and the line in the line-drawing set.
    const std::size_t box = out.find("lqk");
    ASSERT_NE(box, std::string::npos) << out;
    // ESC ( 0 selects line drawing and ESC ( B ASCII. The last choice before the box must be line
    // drawing, or the terminal would show the letters lqk.
    EXPECT_GT(out.rfind("\x1b(0", box), out.rfind("\x1b(B", box)) << out;
    EXPECT_NE(out.find("cafe"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b]"), std::string::npos);
    EXPECT_EQ(out.find('\x07'), std::string::npos);
}

TEST_F(TerminalTest, TypedBytesReachTheKeyboardAsKeys) {
    open("C.UTF-8");
    pty.type("a\x1b[A\xc3\xa9\x1b");  // a, Up, é, and a lone Esc that only time tells apart
    // Seven bytes make four keys. The pump has to run until the fourth, since the lone Esc counts
    // as a key only after no more bytes have followed it.
    ASSERT_TRUE(
        pump.wait_until([&] { return keyboard.queued() == 4; }, clock.now_us() + 5 * us_per_s));
    EXPECT_EQ(keyboard.read_key(), key_for_char('a'));
    EXPECT_EQ(keyboard.read_key(), keys::up);
    // The UTF-8 pair C3 A9 arrives as é's single code in code page 437.
    EXPECT_EQ(keyboard.read_key().ascii, 0x82);
    EXPECT_EQ(keyboard.read_key(), keys::esc);
}

// The reading of an unknown type frees what it took: the sanitizer build's leak check at the
// end of this test's process would report it otherwise.
TEST(UnknownTerminalTest, IsRefusedWithAMessageAndTheTerminalLeftAsItWas) {
    testing::PtySession pty;
    SteadyClock clock;
    PollPump pump{clock};
    Keyboard keyboard{pump};
    SignalWatch signals;
    // The first name is unknown to the terminal database; "dumb" is a known type, but one that
    // cannot position the cursor.
    for (const char* type : {"mx8k-no-such-terminal", "dumb"}) {
        const auto opened = Terminal::open(Terminal::Device{pty.slave(), pty.slave(), type}, pump,
                                           keyboard, signals, {});
        EXPECT_FALSE(opened);
        const std::string& error = opened.reason();
        EXPECT_NE(error.find(std::string("\"") + type + "\""), std::string::npos) << error;
    }
    EXPECT_EQ(pty.drain(), "");
}

class SmallTerminalTest : public TerminalTest {
  protected:
    // Opens on a 70 x 20 terminal and presents; once the size message is on the terminal,
    // `then` runs on another thread while the presenter waits.
    template <class Then>
    void present_while(Then then) {
        pty.set_size(20, 70);
        open("C.UTF-8");
        // open() may have failed an ASSERT, and then there is no terminal to present on.
        if (HasFatalFailure()) return;
        put(screen, 1, 1, "the program's screen");
        std::thread helper([&] {
            // Written by the helper and read by the test only after join(), so it needs no lock.
            // `then` runs even if the message was not seen, so that the presenter's wait still
            // ends.
            message_seen = pty.wait_for("Please enlarge it.");
            then();
        });
        try {
            terminal->present(screen);
        } catch (...) {
            // Joined before the exception travels on: destroying a thread that is still joinable
            // would end the whole process, and the helper uses this call's locals by reference.
            helper.join();
            throw;
        }
        helper.join();
    }
    bool message_seen = false;
};

TEST_F(SmallTerminalTest, SaysWhatSizeIsNeededAndDrawsOnceEnlarged) {
    present_while([&] {
        // The size changes before the signal is sent, so that the presenter finds the new size
        // when it wakes.
        pty.set_size(25, 80);
        ::kill(::getpid(), SIGWINCH);
    });
    EXPECT_TRUE(message_seen);
    const std::string out = pty.drain();
    EXPECT_NE(out.find("at least 80 x 25; this one is 70 x"), std::string::npos) << out;
    EXPECT_NE(out.find("the program's screen"), std::string::npos) << out;
}

TEST_F(SmallTerminalTest, ASignalEndsTheWait) {
    try {
        // The exception leaves present() and passes through present_while(), which joins its
        // helper and throws it again.
        present_while([] { ::kill(::getpid(), SIGINT); });
        FAIL() << "present() returned on a terminal that is too small";
    } catch (const Interrupted& e) {
        EXPECT_EQ(e.signo(), SIGINT);
    }
    EXPECT_TRUE(message_seen);
}

// The last screen is the program's result (cmdterm's, dishcal's): when it cannot reach the
// terminal, the reason comes back (run_on_terminal tells it, with a failed status).
TEST_F(TerminalTest, AFinalScreenThatCannotBeWrittenGivesTheReason) {
    // Output gets a pseudo-terminal of its own, so that it can be lost while the input side stays
    // open.
    auto out = PseudoTerminal::open();
    ASSERT_TRUE(out) << out.reason();
    const int out_slave = ::open(out->slave_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(out_slave, 0);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    Terminal::Options options;
    options.print_final_screen = true;
    auto opened = Terminal::open(Terminal::Device{pty.slave(), out_slave, "xterm-256color"}, pump,
                                 keyboard, signals, options);
    ASSERT_TRUE(opened) << opened.reason();
    terminal = *std::move(opened);
    put(screen, 1, 1, "the results");
    terminal->set_final_screen(screen);
    {
        // Taking over the master side here closes it at the end of the block. The slave descriptor
        // remains open, and writing to it gives EIO.
        const PseudoTerminal gone = *std::move(out);
    }  // the terminal's other side goes: every write to it fails
    const Result<void> lost = terminal->finish();
    EXPECT_FALSE(lost);
    EXPECT_EQ(lost.reason(), std::strerror(EIO));
    // The second call has nothing left to give back, so the earlier failure is not reported again.
    EXPECT_TRUE(terminal->finish()) << "given back once";
    ::close(out_slave);
}

TEST(ScreenTextTest, RowsDownToTheLastOneWrittenAsGlyphsNeverRawBytes) {
    CellScreen s;
    // Trailing blanks are dropped, the untouched row 2 becomes an empty line, and the start at
    // column 2 in row 3 becomes one leading space.
    put(s, 1, 1, "Open Error 2   ");
    put(s, 3, 2, "\xDA\xC4\xBF \x1b[2J");
    EXPECT_EQ(screen_text(s, true), "Open Error 2\n\n \u250C\u2500\u2510 \u2190[2J\n");
    EXPECT_EQ(screen_text(s, false), "Open Error 2\n\n +-+ <[2J\n");
    // A blank screen gives no text at all, not 25 empty lines.
    EXPECT_EQ(screen_text(CellScreen{}, true), "");
}

}  // namespace
}  // namespace host
