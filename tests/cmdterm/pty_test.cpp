// The terminal on a real serial device: a pseudo-terminal whose master side plays the
// controller, the real pump and clock. It costs the 5-second pause once.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cmdterm/command_terminal.h"
#include "host/serial/pty.h"
#include "host/testing/scripted_keys.h"
#include "host/testing/tty_opener.h"
#include "test_support.h"

namespace cmdterm {
namespace {

using Bytes = std::vector<std::uint8_t>;
using host::us_per_ms;
using host::us_per_s;

// Reads what the program sends; after the first whole frame it answers once and, a moment
// later, looks at the screen and types W.
class PtyController final : public host::Source {
  public:
    // The registration hands this object to the pump, so reg_ stands last among the members: the
    // descriptor and the callback are set before it exists, and it goes before they do.
    PtyController(host::EventPump& pump, int master_fd, std::function<void()> answered)
        : fd_(master_fd), answered_(std::move(answered)), reg_(pump, *this) {}
    int poll_fd() const override { return fd_; }
    void on_ready(short) override {
        std::uint8_t buf[64];
        // Reads until nothing is left, so the master must not block: on a blocking descriptor the
        // read after the last byte would hold up the pump and the terminal with it.
        ssize_t n;
        while ((n = ::read(fd_, buf, sizeof buf)) > 0) got.insert(got.end(), buf, buf + n);
        // The query is five bytes and may come in pieces; got gathers them over several calls, and
        // the flag keeps later bytes from setting off a second reply.
        if (!answered && got.size() >= 5) {
            answered = true;
            const Bytes reply = {0x02, 0x31, 0x41, 0x42, 0x03, 0x71};
            // A failed assertion leaves on_ready here, so answered_ is not called, no look is
            // taken and the guard key has to end the program.
            ASSERT_EQ(::write(fd_, reply.data(), reply.size()), 6);
            answered_();
        }
    }

    Bytes got;
    bool answered = false;

  private:
    int fd_;
    std::function<void()> answered_;
    host::SourceRegistration reg_;
};

TEST(CommandTerminalOnAPseudoTerminal, SendsQueryAndShowsTheReplyOnALineOfItsOwn) {
    auto pty = host::PseudoTerminal::open();
    ASSERT_TRUE(pty) << pty.reason();
    const host::Result<void> held = pty->hold_slave_open();
    ASSERT_TRUE(held) << held.reason();
    ::setenv("MX8K_COM1", pty->slave_path().c_str(), 1);

    host::SteadyClock clock;
    host::PollPump pump{clock};
    host::CellScreen screen;
    host::Keyboard keyboard{pump};
    host::CountingSpeaker speaker;
    host::Console console{screen, keyboard, speaker};
    host::testing::ScriptedKeys keys{keyboard};
    host::SourceRegistration keys_registration{pump, keys};
    host::TtySerialOpener opener;
    host::Platform platform{clock, pump, screen, keyboard, console, speaker, opener};

    std::string receive_row, next_row, transmit_row;
    // Empty until the reply is sent, since its moment is counted from then. It is declared after
    // the pump it registers with, so it is destroyed before it.
    std::optional<testing::At> look;
    PtyController controller(pump, pty->master_fd(), [&] {
        // The 300 ms let the reply reach the screen. The rows are copied before W is pressed,
        // because leaving the program clears them.
        look.emplace(pump, clock.now_us() + 300 * us_per_ms, [&] {
            transmit_row = screen.text(11);
            receive_row = screen.text(17);
            next_row = screen.text(18);
            keys.press_at(clock.now_us(), host::key_for_char('W'));
        });
    });
    const std::int64_t t0 = clock.now_us();
    keys.press_at(t0, host::key_for_char('D'));
    keys.press_at(t0, host::key_for_char('A'));
    keys.press_at(t0 + 5500 * us_per_ms, host::key_for_char('E'));
    // Should anything go wrong, the program still ends: W at the selection prompt.
    keys.press_at(t0 + 20 * us_per_s, host::key_for_char('W'));

    CommandTerminal term(platform);
    const int status = term.run();
    ::unsetenv("MX8K_COM1");

    EXPECT_EQ(status, 0);
    EXPECT_LT(clock.now_us() - t0, 20 * us_per_s) << "the program ended by its W, not the guard";
    EXPECT_EQ(controller.got, (Bytes{0x02, 0x31, 0x31, 0x03, 0x01}));
    // Each byte takes six columns with two between: five bytes make 5 * 6 + 4 * 2 = 38, and the
    // reply's six make 46.
    EXPECT_EQ(transmit_row.substr(0, 38), "02 ...  31 '1'  31 '1'  03 ...  01 ...");
    EXPECT_EQ(receive_row.substr(0, 46), "02 ...  31 '1'  41 'A'  42 'B'  03 ...  71 'q'");
    EXPECT_EQ(next_row, std::string(80, ' ')) << "no line error, nothing else received";
    EXPECT_EQ(screen.text(1), std::string(80, ' ')) << "the screen was cleared at the exit";
}

}  // namespace
}  // namespace cmdterm
