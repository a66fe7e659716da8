// Bytes the presenter writes to the terminal: for one status update that changes only the
// azimuth field, and for the whole main screen. The control panel runs its start-up on the
// fake platform (a scripted controller on port 1, time that jumps), and every screen it
// presents goes, as in the program, to the real presenter (host::Terminal on a pseudo-terminal
// that calls itself xterm-256color, in a UTF-8 locale), which is read on the master side.
//
// The controller reports the dish on its way, so that the panel follows the move: its second
// poll in the watch finds only the azimuth changed, and the present that follows carries just
// those 5 cells. The screen of the menu bar is then presented once more, whole, on the
// terminal cleared.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/controller_peer.h"
#include "bench/pty_terminal.h"
#include "ctlpanel/main/control_panel.h"
#include "host/core/signals.h"
#include "host/term/cp437.h"
#include "host/testing/fake_platform.h"
#include "host/testing/temp_dir.h"

namespace {

using host::testing::TempDir;

std::size_t glyph_bytes(const host::CellScreen& s) {
    std::size_t n = 0;
    for (host::Cell c : s.cells())
        n += bench::utf8_length(host::cp437_to_unicode(host::cell_char(c)));
    return n;
}

// The cells in which two screens differ, as "row:col" from 1.
std::vector<int> changed_cells(const host::CellScreen& a, const host::CellScreen& b) {
    std::vector<int> out;
    for (int i = 0; i < host::screen_cells; ++i)
        if (a.at_index(i) != b.at_index(i)) out.push_back(i);
    return out;
}

std::string escaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == 0x1B) {
            out += "\\e";
        } else if (c < 0x20 || c >= 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The screen and the bytes of each present.
struct Present {
    host::CellScreen screen;
    std::string bytes;
};

// At the menu bar: keeps the screen and chooses Exit.
class MenuBarOperator final : public host::Source {
  public:
    explicit MenuBarOperator(host::testing::FakePlatform& p) : p_(p), reg_(p.pump, *this) {}
    bool on_idle() override {
        if (at_menu_bar) return false;
        at_menu_bar = p_.screen;
        p_.keyboard.push(host::key_for_char('e'));
        return true;
    }
    std::optional<host::CellScreen> at_menu_bar;

  private:
    host::testing::FakePlatform& p_;
    host::SourceRegistration reg_;
};

int run() {
    TempDir dir("mx8k-bench");
    {
        std::ifstream in(MESSAGE_SAMPLE_PATH, std::ios::binary);
        std::ofstream out(dir.path() / "Message.txt", std::ios::binary);
        out << in.rdbuf();
    }

    // The real presenter, on a pump of its own (it only needs one to register its keys with).
    host::SteadyClock clock;
    host::PollPump pump{clock};
    host::Keyboard keys{pump};
    host::SignalWatch signals;
    host::SourceRegistration signals_registration{pump, signals};
    bench::PtyTerminal term(pump, keys, signals, bench::PtyTerminal::Reading::per_present);

    host::testing::FakePlatform p;
    host::testing::ScriptedPeer controller;
    p.serial.connect(&controller);
    const auto query = [](std::string_view az, char el_status) {
        return bench::status_reply('1', az, "02345", el_status);
    };
    controller.answer(bench::name_reply("01", "01", "SAT 01"))
        .answer(bench::name_reply("01", "01", "SAT 01"))
        .answer(query("12345", '\''))  // the start-up poll: on the way
        .answer(query("12345", '\''))  // the watch's first poll: nothing changed
        .answer(query("23456", '\''))  // only the azimuth changed
        .answer(query("23456", ' '))   // arrived
        .answer(query("23456", ' '));  // the watch's last poll

    std::vector<Present> presents;
    p.pump.set_before_wait([&] { presents.push_back({p.screen, term.present(p.screen)}); });
    MenuBarOperator op(p);
    panel::ControlPanel cp(p.platform, panel::PanelFiles::in(dir.path()),
                           panel::PanelConfig{-1, "1", "2400", "49", "0100"});
    const int status = cp.start_up();
    p.pump.set_before_wait(nullptr);
    if (status != 0 || !op.at_menu_bar)
        throw std::runtime_error("the panel did not reach its menu bar");

    // The present after the poll that changed only the azimuth: 5 cells, screen row 10,
    // columns 19 to 23.
    const Present* update = nullptr;
    for (std::size_t i = 1; i < presents.size() && !update; ++i) {
        const auto changed = changed_cells(presents[i - 1].screen, presents[i].screen);
        if (changed.size() == 5 && changed.front() == host::CellScreen::index_of(10, 19) &&
            changed.back() == host::CellScreen::index_of(10, 23))
            update = &presents[i];
    }
    if (!update) throw std::runtime_error("no present carried the azimuth alone");

    std::size_t startup_bytes = 0;
    for (const Present& pr : presents) startup_bytes += pr.bytes.size();
    // The small updates of the start-up (up to one row's worth of changed cells, after the
    // first screen): their bytes against their changed cells.
    std::size_t small_bytes = 0, small_cells = 0, small_count = 0;
    for (std::size_t i = 1; i < presents.size(); ++i) {
        const std::size_t n = changed_cells(presents[i - 1].screen, presents[i].screen).size();
        if (n == 0 || n > host::screen_cols) continue;
        small_bytes += presents[i].bytes.size();
        small_cells += n;
        ++small_count;
    }

    // The whole main screen at once, on the terminal cleared.
    term.present(host::CellScreen{});
    const std::string whole = term.present(*op.at_menu_bar);

    std::printf("RESULT azimuth_update_bytes %zu\n", update->bytes.size());
    std::printf("RESULT azimuth_update_cell_bytes 5\n");
    std::printf("RESULT azimuth_update_text %s\n", escaped(update->bytes).c_str());
    std::printf("RESULT main_screen_bytes %zu\n", whole.size());
    std::printf("RESULT main_screen_glyph_bytes %zu\n", glyph_bytes(*op.at_menu_bar));
    std::printf("RESULT small_updates %zu\n", small_count);
    std::printf("RESULT small_update_bytes %zu\n", small_bytes);
    std::printf("RESULT small_update_cells %zu\n", small_cells);
    std::printf("RESULT startup_presents %zu\n", presents.size());
    std::printf("RESULT startup_present_bytes %zu\n", startup_bytes);
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen_bytes: %s\n", e.what());
        return 1;
    }
}
