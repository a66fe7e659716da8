#pragma once
// A fresh toolkit on the fake platform, and a recorder of the screen as the pump presents it.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ctlpanel/screen/screen.h"
#include "host/testing/fake_platform.h"

namespace panel::testing {

class ScreenTest : public ::testing::Test {
  protected:
    // Every cell different from its neighbours, so that a misplaced save or restore shows.
    void fill_pattern() {
        for (int i = 0; i < host::screen_cells; ++i)
            p.screen.set_index(i, host::make_cell(static_cast<std::uint8_t>('!' + i % 90),
                                                  static_cast<std::uint8_t>(i * 7 % 256)));
    }

    host::testing::FakePlatform p;
    Screen scr{p.platform};
};

// The screen each time the program waits (the moment a terminal would show it), with the
// number of scripted keys not yet typed.
class PresentedScreens {
  public:
    struct Shot {
        std::size_t keys_left;
        host::CellScreen screen;
    };

    explicit PresentedScreens(host::testing::FakePlatform& p) {
        p.pump.set_before_wait([&p, this] { shots.push_back({p.keys.pending(), p.screen}); });
    }

    // The screen as it stood when the program waited for each key, in the order the keys
    // were typed: the last screen presented while that many keys were left.
    std::vector<host::CellScreen> at_key_waits() const {
        std::vector<host::CellScreen> out;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const bool last_of_group =
                i + 1 == shots.size() || shots[i + 1].keys_left != shots[i].keys_left;
            if (last_of_group && shots[i].keys_left > 0) out.push_back(shots[i].screen);
        }
        return out;
    }

    std::vector<Shot> shots;
};

}  // namespace panel::testing
