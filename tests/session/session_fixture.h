#pragma once
// The controller session on the fake clock and pump, without a screen or a keyboard: port 1
// open at 9600 bit/s to a scripted controller at address 49.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/testing/memory_serial_port.h"
#include "protocol/replies.h"
#include "session/session.h"

namespace session::testing {

using Bytes = std::vector<std::uint8_t>;

class SessionTest : public ::testing::Test {
  protected:
    SessionTest() {
        opener.connect(&peer);
        EXPECT_FALSE(session.open("1", "9600"));
    }

    host::testing::MemorySerialPort& port() { return *opener.last(); }

    host::FakeClock clock;
    host::FakePump pump{clock};
    host::testing::FakeSerialOpener opener{clock};
    host::testing::ScriptedPeer peer;
    Session session{clock, pump, opener, Trace(clock, "")};
};

}  // namespace session::testing
