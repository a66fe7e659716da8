#pragma once
// The whole control panel on the fake platform: a working directory of its own with the
// configuration and message files, the simulator's controller model (or a scripted
// controller) on port 1, an operator who presses keys when the panel waits for one and
// remembers the screen at that moment, and every frame the panel wrote.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ctlpanel/main/control_panel.h"
#include "host/testing/fake_platform.h"
#include "host/testing/temp_dir.h"
#include "protocol/frames.h"
#include "protocol/replies.h"
#include "support/sim_peer.h"

namespace panel::testing {

using Bytes = std::vector<std::uint8_t>;
using Frames = std::vector<Bytes>;

inline Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
// A frame as the panel sends it to address 49.
inline Bytes frame(char code, std::string_view data) {
    return protocol::build_frame('1', code, data);
}

// A Query reply of a dish standing still on a satellite; `code` for the replies to the other
// commands, which have the same fields.
inline Bytes status_reply(char code = '1', char el_status = ' ') {
    return protocol::encode(
        protocol::StatusReply{.code = code,
                              .name = "GALAXY 3  ",
                              .azimuth = "01234",
                              .elevation = "00567",
                              .polarizer = "25",
                              .el_status = static_cast<std::uint8_t>(el_status)});
}
// A Query_Name reply.
inline Bytes name_reply(std::string_view index, std::string_view count, std::string_view name) {
    return protocol::encode(protocol::NameReply{
        .index = std::string(index), .count = std::string(count), .name = std::string(name)});
}

// Lets the file-size limit stop writes at `bytes` in this process (the death tests' child):
// a write that reaches it fails as on a full disk. Only the soft limit is lowered, so that
// lift_file_size_limit() can raise it again (before the child writes its messages, which the
// test reads from a file).
inline void limit_file_size(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}
inline void lift_file_size_limit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

using host::testing::TempDir;

// Passes the line on to the controller behind it and keeps every frame written.
class Wire final : public host::testing::LinePeer {
  public:
    explicit Wire(host::testing::LinePeer& peer) : peer_(peer) {}
    void receive(std::span<const std::uint8_t> bytes, std::int64_t now_us) override {
        frames.emplace_back(bytes.begin(), bytes.end());
        times_us.push_back(now_us);
        peer_.receive(bytes, now_us);
    }
    std::optional<std::int64_t> next_byte_due() const override { return peer_.next_byte_due(); }
    std::vector<std::uint8_t> take_bytes(std::int64_t now_us) override {
        return peer_.take_bytes(now_us);
    }
    // The frames of one command code, in order.
    std::vector<Bytes> of_code(char code) const {
        std::vector<Bytes> out;
        for (const Bytes& f : frames)
            if (f.size() > 2 && f[2] == static_cast<std::uint8_t>(code)) out.push_back(f);
        return out;
    }
    // The position in frames of the first frame equal to f at or after `from`, or -1.
    int find(const Bytes& f, std::size_t from = 0) const {
        for (std::size_t i = from; i < frames.size(); ++i)
            if (frames[i] == f) return static_cast<int>(i);
        return -1;
    }
    std::vector<Bytes> frames;
    std::vector<std::int64_t> times_us;

  private:
    host::testing::LinePeer& peer_;
};

// Presses keys when the panel waits for one with nothing else to come, and keeps the screen
// of each moment.
class Operator final : public host::Source {
  public:
    explicit Operator(host::testing::FakePlatform& p) : p_(p), reg_(p.pump, *this) {}

    Operator& press(const host::Key& k) {
        steps_.push_back({k, nullptr});
        return *this;
    }
    // Something that happens just before the next key is pressed (a cable pulled out).
    Operator& then(std::function<void()> action) {
        steps_.push_back({{}, std::move(action)});
        return *this;
    }
    Operator& press(const host::Key& k, int times) {
        for (int i = 0; i < times; ++i) press(k);
        return *this;
    }
    // Each character as the key that types it.
    Operator& type(std::string_view text) {
        for (char c : text) press(host::key_for_char(static_cast<std::uint8_t>(c)));
        return *this;
    }
    Operator& enter() { return press(host::keys::enter); }
    Operator& esc() { return press(host::keys::esc); }
    std::size_t pending() const { return steps_.size(); }

    bool on_idle() override {
        while (!steps_.empty() && steps_.front().action) {
            auto action = std::move(steps_.front().action);
            steps_.pop_front();
            action();
        }
        if (steps_.empty()) return false;
        seen.push_back(p_.screen);
        p_.keyboard.push(steps_.front().key);
        steps_.pop_front();
        return true;
    }
    // The screen when the panel waited for key i (from 0).
    std::vector<host::CellScreen> seen;

  private:
    host::testing::FakePlatform& p_;
    host::SourceRegistration reg_;
    struct Step {
        host::Key key;
        std::function<void()> action;
    };
    std::deque<Step> steps_;
};

inline constexpr std::string_view standard_config = "-1,\"1\",\"2400\",\"49\",\"0500\"\r\n";
inline constexpr std::string_view three_messages =
    "Station one\r\nCall the installer\r\nSpace aborts a move\r\n";

class PanelTest : public ::testing::Test {
  protected:
    PanelTest() {
        dir.write("mx8kcfg.tab", standard_config);
        dir.write("Message.txt", three_messages);
        p.serial.connect(&wire);
    }

    // The panel, built on first use on the files of the directory.
    ControlPanel& panel() {
        if (!panel_) panel_.emplace(p.platform, PanelFiles::in(dir.path()));
        return *panel_;
    }
    // Runs the panel from start-up until it ends (the exit status) or waits for a key the
    // operator does not have (nothing).
    std::optional<int> run() {
        try {
            return panel().start_up();
        } catch (const host::Stalled&) {
            return std::nullopt;
        }
    }
    // Runs the panel and expects it to end through Exit.
    void run_to_exit() {
        op.type("e");
        ASSERT_EQ(run(), std::optional(0)) << "the panel did not end through Exit";
    }

    sim::ControllerModel& model() { return sim.model(); }
    // Sends a frame to the model before the panel starts (its reply is dropped).
    void model_command(char code, std::string_view data) {
        model().feed(frame(code, data), p.clock.now_us());
        model().reset_line();
    }

    std::string text(int row, int col, int len) const { return p.screen.text(row, col, len); }
    static std::string text(const host::CellScreen& s, int row, int col, int len) {
        return s.text(row, col, len);
    }
    static bool attrs_are(const host::CellScreen& s, int row, int col, int len, int attr) {
        for (int c = col; c < col + len; ++c)
            if (s.attr_at(row, c) != attr) return false;
        return true;
    }
    // Every cell different from its neighbours, so that a misplaced restore shows.
    void fill_pattern() {
        for (int i = 0; i < host::screen_cells; ++i)
            p.screen.set_index(i, host::make_cell(static_cast<std::uint8_t>('!' + i % 90),
                                                  static_cast<std::uint8_t>(i * 7 % 256)));
    }

    TempDir dir;
    host::testing::FakePlatform p;
    sim::testing::SimPeer sim;
    Wire wire{sim};
    Operator op{p};
    std::optional<ControlPanel> panel_;
};

}  // namespace panel::testing
