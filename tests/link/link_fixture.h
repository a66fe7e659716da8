#pragma once
// The device link on the fake platform: the main window open as the panel opens it, port 1
// open at 9600 bit/s to a scripted controller at address 49, and an operator who presses
// keys when the panel waits for one and remembers what the screen showed at that moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ctlpanel/link/link.h"
#include "host/testing/fake_platform.h"
#include "protocol/frames.h"
#include "protocol/replies.h"

namespace panel::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The fields of a 38-byte Query reply (or the reply to a command that acts, by its code).
struct Status {
    std::string name = "GALAXY 3  ";
    char sat = ' ';
    std::string az = "01234";
    std::string el = "00567";
    std::string pol = "25";
    char pol_char = ' ';  // autopol off, "H"
    char az_status = ' ';
    char el_status = ' ';
    char pol_status = ' ';
    char system = ' ';
};

inline Bytes status_reply(const Status& s, char code = '1') {
    auto byte = [](char c) { return static_cast<std::uint8_t>(c); };
    return protocol::encode(protocol::StatusReply{.code = code,
                                                  .name = s.name,
                                                  .satellite = byte(s.sat),
                                                  .azimuth = s.az,
                                                  .elevation = s.el,
                                                  .polarizer = s.pol,
                                                  .polarization = byte(s.pol_char),
                                                  .az_status = byte(s.az_status),
                                                  .el_status = byte(s.el_status),
                                                  .pol_status = byte(s.pol_status),
                                                  .system_status = byte(s.system)});
}

// A 19-byte Query_Name reply.
inline Bytes name_reply(std::string_view count, std::string_view name) {
    return protocol::encode(
        protocol::NameReply{.index = "  ", .count = std::string(count), .name = std::string(name)});
}

// The number of the error that `f` raises; 0 when it raises none.
inline int error_number_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const PanelError& e) {
        return e.number();
    }
    return 0;
}

// Presses keys when the program waits for one with nothing else to come, and keeps the
// screen and the time of each press.
class Operator final : public host::Source {
  public:
    explicit Operator(host::testing::FakePlatform& p) : p_(p), reg_(p.pump, *this) {}

    Operator& press(const host::Key& k) {
        keys_.push_back(k);
        return *this;
    }
    Operator& enter(int times = 1) {
        for (int i = 0; i < times; ++i) press(host::keys::enter);
        return *this;
    }
    std::size_t pending() const { return keys_.size(); }

    bool on_idle() override {
        if (keys_.empty()) return false;
        seen.push_back({p_.clock.now_us(), p_.screen});
        p_.keyboard.push(keys_.front());
        keys_.pop_front();
        return true;
    }

    struct Seen {
        std::int64_t at_us;
        host::CellScreen screen;
    };
    std::vector<Seen> seen;

  private:
    host::testing::FakePlatform& p_;
    host::SourceRegistration reg_;
    std::deque<host::Key> keys_;
};

class LinkTest : public ::testing::Test {
  protected:
    LinkTest() {
        p.serial.connect(&peer);
        scr.open_window(1, 1, 18, 76, 0x70, frame::single, 0, 1);
        settings.address_byte = "1";
        settings.jog_duration = "0500";
        link.open_port("1", "9600");
    }

    host::testing::MemorySerialPort& port() { return *p.serial.last(); }
    // Every frame written since the port was opened.
    const std::vector<Bytes>& writes() const { return peer.writes(); }

    // Screen text, screen coordinates.
    std::string text(int row, int col, int len) const { return p.screen.text(row, col, len); }
    std::string text(const host::CellScreen& s, int row, int col, int len) const {
        return s.text(row, col, len);
    }
    // Whether every cell of a run of a row has this attribute.
    static bool attrs_are(const host::CellScreen& s, int row, int col, int len, int attr) {
        for (int c = col; c < col + len; ++c)
            if (s.attr_at(row, c) != attr) return false;
        return true;
    }
    // Sets the clock to the moment tick 182 begins (10 s): a pause started there lasts four
    // whole ticks and ends when tick 186 begins.
    void at_tick_boundary() { p.clock.set_us(tick_182_us); }
    static constexpr std::int64_t tick_182_us = 10'000'000;
    static constexpr std::int64_t tick_186_us = 10'219'781;

    host::testing::FakePlatform p;
    host::testing::ScriptedPeer peer;
    Screen scr{p.platform};
    PanelSettings settings;
    ControllerStatus st;
    Link link{p.platform, scr, settings, st};
    Operator op{p};
};

}  // namespace panel::testing
