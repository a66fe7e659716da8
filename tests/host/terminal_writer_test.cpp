// The terminal writer's bytes: only what changed, attributes and colours left as they are
// between updates, on the terminal's own strings.
#include "host/term/terminal_writer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace host {
namespace {

void put(CellScreen& s, int row, int col, std::string_view text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
        s.set(row, col + static_cast<int>(i), make_cell(static_cast<std::uint8_t>(text[i]), attr));
}

class TerminalWriterTest : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        std::setlocale(LC_CTYPE, "C.UTF-8");
        auto loaded = TerminalCaps::load(GetParam());
        ASSERT_TRUE(loaded) << loaded.reason();
        caps = *loaded;
        writer.emplace(caps, true);
        writer->enter();
        screen.cursor_visible = false;
        // A panel: black on light grey with a frame, a field in the middle, the rest black.
        for (int r = 1; r <= 18; ++r) put(screen, r, 1, std::string(76, ' '), 0x70);
        put(screen, 1, 1, "\xDA" + std::string(74, '\xC4') + "\xBF", 0x70);
        put(screen, 10, 19, "12345", 0x70);
        put(screen, 3, 3, "Move", 0x50);
        put(screen, 4, 3, "Antenna Jog", 0x78);
    }
    std::string update() { return writer->update(screen, screen_rows, screen_cols); }

    TerminalCaps caps;
    std::optional<TerminalWriter> writer;
    CellScreen screen;
};

TEST_P(TerminalWriterTest, AnUpdateOfAFewCellsCostsAFewBytesEach) {
    const std::string first = update();
    EXPECT_EQ(first.rfind(caps.clear), first.find(caps.clear)) << "cleared once";
    EXPECT_EQ(update(), "") << "nothing changed, nothing written";

    put(screen, 10, 19, "23456", 0x70);
    const std::string small = update();
    // The cursor to the field and the five cells: the attributes in force are the field's.
    EXPECT_LE(small.size(), 3u * 5 + TerminalCaps::expand(caps.cup, 9, 18).size()) << small;
    EXPECT_NE(small.find("23456"), std::string::npos) << small;
    if (!caps.sgr0.empty()) {
        EXPECT_EQ(small.find(caps.sgr0), std::string::npos) << small;
    }
}

TEST_P(TerminalWriterTest, AfterForgettingEverythingIsDrawnAgainOnAClearedScreen) {
    update();
    writer->forget();
    const std::string again = update();
    const std::size_t cleared = again.find(caps.clear);
    ASSERT_NE(cleared, std::string::npos) << again;
    EXPECT_GT(again.find("12345"), cleared);
    EXPECT_GT(again.find("Antenna Jog"), cleared);
}

// After a stop (Ctrl-Z, fg) the terminal was the shell's: nothing of what the writer knew of it
// still holds, so it writes what a new writer would write.
TEST_P(TerminalWriterTest, TakenAgainAfterLeavingItDrawsAsOnAFreshTerminal) {
    update();
    put(screen, 10, 19, "23456", 0x70);
    update();
    writer->leave(screen_rows);
    std::string again = writer->enter();
    again += update();
    TerminalWriter fresh(caps, true);
    std::string first = fresh.enter();
    first += fresh.update(screen, screen_rows, screen_cols);
    EXPECT_EQ(again, first);
}

TEST_P(TerminalWriterTest, LeavingPutsTheTerminalBackInItsPlainState) {
    const std::string out = writer->leave(screen_rows);
    EXPECT_EQ(out.find(caps.sgr0), 0u);
    if (caps.alternate_screen()) {
        EXPECT_NE(out.find(caps.rmcup), std::string::npos);
    } else {
        // Nothing to go back to: the screen cleared, the cursor at the top left and shown.
        const std::size_t cleared = out.find(caps.clear);
        ASSERT_NE(cleared, std::string::npos) << out;
        if (!caps.cnorm.empty()) {
            EXPECT_LT(cleared, out.find(caps.cnorm, cleared));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalWriterTest,
                         ::testing::Values("xterm-256color", "linux", "vt100", "vt220", "screen",
                                           "xterm-mono"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
}  // namespace host
