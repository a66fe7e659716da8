#pragma once
// The control panel's device link in-process for the fuzz targets: the fake platform, a
// scripted controller, the main window open as the panel opens it, with its interior filled
// with a mark no reply byte or panel text can be (so that every cell written shows), and port
// 1 open at 9600 bit/s. A ScreenWatch says which texts may appear where, and checks the screen
// against that each time the program waits and once at the end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ctlpanel/link/link.h"
#include "fuzz/check.h"
#include "host/testing/fake_platform.h"
#include "protocol/frames.h"
#include "protocol/replies.h"

namespace fuzz_panel {

using Bytes = std::vector<std::uint8_t>;

// The mark in the main window's interior: a cell of code page 437 above the 7-bit range the
// line carries, in the main window's colours.
inline constexpr std::uint8_t mark_char = 0xFE;
inline constexpr int main_attr = 0x70;

// The main window (rows 1 to 18, columns 1 to 76) and its interior.
inline constexpr int main_bottom = 18, main_right = 76;
inline bool in_main_interior(int row, int col) {
    return row >= 2 && row <= main_bottom - 1 && col >= 2 && col <= main_right - 1;
}

struct Rig {
    host::testing::FakePlatform p;
    host::testing::ScriptedPeer peer;
    panel::Screen screen{p.platform};
    panel::PanelSettings settings;
    panel::ControllerStatus state;
    panel::Link link{p.platform, screen, settings, state};

    explicit Rig(std::uint8_t address) {
        p.serial.connect(&peer);
        screen.open_window(1, 1, 18, 76, main_attr, panel::frame::single, 0, 0);
        // The window opens the same way every time: the marked screen is made once and copied.
        static const host::CellScreen marked = [this] {
            screen.QFILL(2, 2, main_bottom - 2, main_right - 2, mark_char, main_attr);
            return p.screen;
        }();
        p.screen = marked;
        settings.address_byte = std::string(1, static_cast<char>(address));
        settings.jog_duration = "0500";
        link.open_port("1", "9600");
    }
};

// The frame the panel writes for a command.
inline Bytes frame_for(std::uint8_t address, char code, std::string_view data) {
    return protocol::build_frame(address, code, data);
}

// A text that may stand at a place of the screen (screen coordinates).
struct Placement {
    int row, col;
    std::string text;
};

class ScreenWatch {
  public:
    // From now on, the screen may differ from what it shows now only by the placements, and
    // by the highlight (attribute 0xF4) on the screen rows given, columns 45 to 75.
    void arm(const host::CellScreen& now) {
        before_ = now;
        seen_ = now;
        for (auto& row : placements_) row.clear();
        highlight_rows_.clear();
        armed_ = true;
    }
    void allow(int row, int col, std::string text) {
        if (host::CellScreen::on_screen(row, col))
            placements_[static_cast<std::size_t>(row)].push_back({col, std::move(text)});
    }
    void allow_highlight(int row) { highlight_rows_.push_back(row); }

    // Only the cells that changed since the last check are looked at, and rows that did not
    // change are passed over whole. The checks are left out of the coverage that guides the
    // fuzzer (here and below): it is the panel's code that should lead it.
    MX8K_FUZZ_NO_COVERAGE void check(const host::CellScreen& now, const char* when) {
        if (!armed_) return;
        for (int row = 1; row <= host::screen_rows; ++row) {
            if (same_row(seen_, now, row)) continue;
            for (int col = 1; col <= host::screen_cols; ++col) {
                const host::Cell is = now.at(row, col);
                if (is == seen_.at(row, col)) continue;
                seen_.set(row, col, is);
                check_cell(row, col, before_.at(row, col), is, when);
            }
        }
    }

  private:
    struct Placed {
        int col;
        std::string text;
    };

    // Compared by hand, not with memcmp: libFuzzer would take the screen's bytes for input
    // bytes worth trying.
    MX8K_FUZZ_NO_COVERAGE static bool same_row(const host::CellScreen& a, const host::CellScreen& b,
                                               int row) {
        const auto first = static_cast<std::size_t>(host::CellScreen::index_of(row, 1));
        const host::Cell* x = a.cells().data() + first;
        const host::Cell* y = b.cells().data() + first;
        bool same = true;
        for (int i = 0; i < host::screen_cols; ++i) same &= x[i] == y[i];
        return same;
    }

    MX8K_FUZZ_NO_COVERAGE void check_cell(int row, int col, host::Cell was, host::Cell is,
                                          const char* when) const {
        if (was == is) return;
        FUZZ_CHECK(in_main_interior(row, col),
                   "%s: the cell at row %d, column %d changed (%02x %02x -> %02x %02x), outside "
                   "the main window's interior",
                   when, row, col, host::cell_char(was), host::cell_attr(was), host::cell_char(is),
                   host::cell_attr(is));
        if (host::cell_char(was) != host::cell_char(is))
            FUZZ_CHECK(placed(row, col, host::cell_char(is)),
                       "%s: %02x at row %d, column %d is none of the texts that may stand there",
                       when, host::cell_char(is), row, col);
        if (host::cell_attr(was) != host::cell_attr(is))
            FUZZ_CHECK(highlighted(row, col, host::cell_attr(is)),
                       "%s: attribute %02x at row %d, column %d", when, host::cell_attr(is), row,
                       col);
    }
    MX8K_FUZZ_NO_COVERAGE bool placed(int row, int col, std::uint8_t ch) const {
        for (const Placed& p : placements_[static_cast<std::size_t>(row)]) {
            if (col < p.col) continue;
            const auto k = static_cast<std::size_t>(col - p.col);
            if (k < p.text.size() && static_cast<std::uint8_t>(p.text[k]) == ch) return true;
        }
        return false;
    }
    bool highlighted(int row, int col, std::uint8_t attr) const {
        if (col < 45 || col > 75) return false;
        for (int r : highlight_rows_)
            if (r == row) return attr == panel::popup_attr || attr == main_attr;
        return false;
    }

    host::CellScreen before_;
    host::CellScreen seen_;  // as the last check saw it
    std::array<std::vector<Placed>, host::screen_rows + 1> placements_;
    std::vector<int> highlight_rows_;
    bool armed_ = false;
};

// The error pop-up of a failed exchange, in screen coordinates: its message line at row 16,
// "Press ENTER to Continue" under it, both blanked after Enter; "OFFLINE" in the Controller
// field for an off-line answer.
inline void allow_failure_popup(ScreenWatch& w, std::string_view message) {
    w.allow(16, 46, "ERROR:" + std::string(message));
    w.allow(16, 46, std::string(26, ' '));
    w.allow(17, 46, "Press ENTER to Continue");
    w.allow(17, 46, std::string(23, ' '));
    w.allow_highlight(16);
}

// The pop-up message of a failed exchange, from what arrived.
inline std::string_view failure_message(const std::string& reply) {
    switch (protocol::classify_short(protocol::as_bytes(reply))) {
        case protocol::ShortReply::offline:
            return "MX8K OFFLINE";
        case protocol::ShortReply::refused:
            return "NAK Received";
        case protocol::ShortReply::silent:
            break;
    }
    return "MX8K Comm Failure";
}

// The bytes as the line delivers them: 7 data bits.
inline std::string on_the_line(const Bytes& bytes) {
    std::string s;
    for (std::uint8_t b : bytes) s += static_cast<char>(b & 0x7F);
    return s;
}

// The pause after a frame counts four changes of the 18.2 Hz tick, the first of which may
// come at once: more than 3 ticks, at most 4. The reply wait of 3 s follows it, so a byte
// that arrives by write + 3.164 s is in time, one that arrives after write + 3.220 s is not.
inline constexpr std::int64_t surely_in_time_us = 3'164'000;
inline constexpr std::int64_t surely_late_us = 3'220'000;

}  // namespace fuzz_panel
