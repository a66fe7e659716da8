// Fault injection as a program on the other end of the line sees it: the model behind an
// in-memory serial port on the fake clock, driven by console commands.
#include <gtest/gtest.h>

#include <functional>

#include "host/core/event_pump.h"
#include "host/testing/memory_serial_port.h"
#include "line_fixture.h"
#include "sim/console_commands.h"
#include "support/sim_peer.h"

namespace sim::testing {
namespace {

// Tests the simulator's controller model from outside. OnTheLine puts it behind a serial port in
// memory: a test types console commands, writes a frame, lets the pump run the fake clock and
// reads what has arrived, so timing is exact and needs no real waiting. The output queue is tested
// on a model fed by hand, and the command parser on a bare one. The fault cases are data for one
// parameterized test, which also checks that normal undoes them.
class OnTheLine : public ::testing::Test {
  protected:
    // Runs console commands as the simulator's operator types them.
    void console(std::initializer_list<const char*> lines) {
        for (const char* l : lines) {
            // A refused command fails the test, but ASSERT leaves this helper only: the commands
            // after it are not run, and the test body goes on.
            const ConsoleOutcome r = run_console_command(peer.model(), l, clock.now_us());
            ASSERT_TRUE(r.ok) << l << ": " << r.text;
        }
    }
    // Writes a frame and collects what arrives within wait_ms.
    Bytes exchange(const Bytes& f, std::int64_t wait_ms = 1000) {
        EXPECT_FALSE(port.write(f));
        // Sleeps the whole time even if the reply is complete earlier, so that surplus bytes are
        // caught too. With an empty frame this is a plain wait.
        pump.sleep_ms(wait_ms);
        Bytes got(port.bytes_waiting());
        port.read(got);
        return got;
    }

    host::FakeClock clock;
    host::FakePump pump{clock};
    SimPeer peer;
    host::testing::MemorySerialPort port{clock, peer, 1024};
    // Declared last, so it is destroyed first, while the pump and the port it refers to still
    // exist.
    host::SourceRegistration reg{pump, port};
};

TEST_F(OnTheLine, AQueryIsAnsweredWithinTheWireTime) {
    const std::int64_t t0 = clock.now_us();
    EXPECT_FALSE(port.write(frame('1')));
    // A byte takes 10 bits, 4166.67 us rounded up to 4167, so 38 bytes take 158,346 us. The exact
    // comparison below holds only if the wait ends at the moment the last byte lands.
    ASSERT_TRUE(pump.wait_until([&] { return port.bytes_waiting() >= 38; }, t0 + 3'000'000));
    // 5 ms, then 38 bytes of 10 bits at 2400 bit/s.
    EXPECT_EQ(clock.now_us() - t0, base_reply_delay_us + 38 * ((10'000'000 + 2399) / 2400));
    Bytes r(38);
    port.read(r);
    EXPECT_TRUE(well_formed(r));
}

struct FaultCase {
    const char* name;
    std::vector<const char*> commands;
    std::function<void(const Bytes&)> check;  // on the reply to a Query
};

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class Faults : public OnTheLine, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, ChangeWhatTheLineCarries) {
    console({"normal"});
    const Bytes normal = exchange(frame('1'));
    for (const char* c : GetParam().commands) console({c});
    GetParam().check(exchange(frame('1')));
    // And back.
    console({"normal"});
    EXPECT_EQ(exchange(frame('1')), normal);
}

// The reply of a model nobody has touched, byte for byte; the comparisons need the model behind
// the port to start in the same state.
const Bytes telstar_reply = [] {
    ModelLine line;
    return line.query();
}();

// The numbers typed are the codes of the status characters in the reply: 41 is a closing
// parenthesis, 47 a slash, 33 an exclamation mark, and 32, a blank, means no fault. Extra bytes
// are added after the cut, so truncate 10 with extra 2 gives 12. The names become parts of test
// names and must stay letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EachMode, Faults,
    ::testing::Values(
        FaultCase{"Offline",
                  {"offline"},
                  [](const Bytes& r) {
                      ASSERT_EQ(r.size(), protocol::offline_reply_length);
                      EXPECT_EQ(r, protocol::encode_offline('1', '1'));
                      EXPECT_TRUE(well_formed(r));
                  }},
        FaultCase{"Silent", {"silent"}, [](const Bytes& r) { EXPECT_TRUE(r.empty()); }},
        FaultCase{"Nak",
                  {"nak"},
                  [](const Bytes& r) {
                      ASSERT_EQ(r.size(), protocol::refusal_length);
                      EXPECT_EQ(r.front(), protocol::nak);
                      EXPECT_TRUE(well_formed(r));
                  }},
        FaultCase{"ExtraBytes",
                  {"extra 3"},
                  [](const Bytes& r) {
                      ASSERT_EQ(r.size(), 41u);
                      EXPECT_EQ(Bytes(r.begin(), r.begin() + 38), telstar_reply);
                      EXPECT_EQ(as_text(Bytes(r.begin() + 38, r.end())), "***");
                  }},
        FaultCase{"Truncated",
                  {"truncate 20"},
                  [](const Bytes& r) {
                      EXPECT_EQ(r, Bytes(telstar_reply.begin(), telstar_reply.begin() + 20));
                  }},
        FaultCase{"TruncatedExtraStillShort",
                  {"truncate 10", "extra 2"},
                  [](const Bytes& r) { EXPECT_EQ(r.size(), 12u); }},
        FaultCase{"AzimuthFault",
                  {"az-fault 41"},
                  [](const Bytes& r) {
                      ASSERT_EQ(r.size(), 38u);
                      EXPECT_EQ(statuses(r), ")   ");
                      EXPECT_TRUE(well_formed(r));
                  }},
        FaultCase{"ElevationFault",
                  {"el-fault 47"},
                  [](const Bytes& r) { EXPECT_EQ(statuses(r), " /  "); }},
        FaultCase{
            "SystemAlarm", {"alarm 33"}, [](const Bytes& r) { EXPECT_EQ(statuses(r), "   !"); }},
        FaultCase{"EverythingAtOnceClearsTogether",
                  {"alarm 43", "az-fault 40", "el-fault 42", "delay 100", "extra 1"},
                  [](const Bytes& r) {
                      // 38 bytes and one extra. 40, 42 and 43 show up as azimuth, elevation and
                      // system status; the polarizer stays blank.
                      ASSERT_EQ(r.size(), 39u);
                      EXPECT_EQ(statuses(r), "(* +");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OnTheLine, ADelayHoldsTheReplyBack) {
    console({"delay 2500"});
    EXPECT_TRUE(exchange(frame('1'), 2500).empty());
    EXPECT_EQ(exchange({}, 500).size(), 38u) << "the whole reply 2.5 s plus the wire time later";
}

TEST_F(OnTheLine, NoiseArrivesWithoutACommand) {
    console({"noise 64"});
    pump.sleep_ms(1000);
    EXPECT_EQ(port.bytes_waiting(), 64u);
    // Without this the 64 noise bytes would be counted with the reply, 102 in all.
    port.discard_input();
    EXPECT_EQ(exchange(frame('1')).size(), 38u) << "the controller still answers";
}

TEST_F(OnTheLine, NormalTakesBackTheNoiseNotYetSentAndTheReplyBehindItComesForward) {
    console({"noise 4096"});  // 17 s of the line at 2400 bit/s
    EXPECT_FALSE(port.write(frame('1')));
    pump.sleep_ms(100);
    console({"normal"});
    pump.sleep_ms(1000);
    Bytes got(port.bytes_waiting());
    port.read(got);
    ASSERT_GE(got.size(), 38u);
    // About 24 noise bytes cross in the 100 ms before normal, so some 62 bytes with the reply; the
    // full noise would have filled the second that followed.
    EXPECT_LT(got.size(), 100u) << "noise went on after normal";
    EXPECT_EQ(Bytes(got.end() - 38, got.end()), telstar_reply);
}

// A PC (or a TCP client) that sends faster than the line carries the replies.
TEST(OutputQueue, HoldsAtMostItsSizeAndDropsTheOldestBytes) {
    ModelLine line;
    // The model's time stands still in this loop, so nothing leaves the queue and what is not held
    // must have been dropped.
    for (int i = 0; i < 2000; ++i) line.model.send_noise(4096, line.now);
    EXPECT_EQ(line.model.queued_bytes(), max_queued_bytes);
    EXPECT_EQ(line.model.dropped_bytes(), 2000u * 4096u - max_queued_bytes);

    line.model.reset_line();
    // 1000 replies of 38 bytes are 38,000 bytes, more than fits. The limit is no multiple of 38,
    // so the oldest reply left is cut while the newest is whole.
    for (int i = 0; i < 1000; ++i) line.model.feed(frame('1'), line.now);
    EXPECT_EQ(line.model.queued_bytes(), max_queued_bytes);
    const Bytes out = line.drain();
    ASSERT_EQ(out.size(), max_queued_bytes);
    EXPECT_EQ(Bytes(out.end() - 38, out.end()), telstar_reply) << "the newest reply is whole";

    line.model.feed(frame('1'), line.now);
    line.model.reset_line();
    EXPECT_EQ(line.model.queued_bytes(), 0u) << "a client that goes leaves nothing behind";
    EXPECT_TRUE(line.drain().empty());
}

TEST_F(OnTheLine, OffLineAndSilentCommandsAreNotCarriedOut) {
    for (const char* mode : {"offline", "silent", "nak"}) {
        // normal comes first to clear the mode of the round before.
        console({"normal", mode});
        exchange(frame('3', "EF1000"));
        console({"normal"});
        EXPECT_EQ(status_of(exchange(frame('1'))).azimuth, "43500") << mode;
    }
}

// A restart in the middle of a move: the drives stop where they are, the reply on its way is
// lost, nothing is answered while the controller starts, and then it answers from where the
// dish stopped, with the alarm gone.
TEST_F(OnTheLine, ARestartStopsTheDrivesAndIsDeafWhileItStarts) {
    console({"alarm 33"});
    exchange(frame('3', "EF5000"), 200);  // five seconds east
    exchange(frame('1'), 200);
    EXPECT_TRUE(peer.model().az_axis().moving());
    EXPECT_FALSE(port.write(frame('1')));
    pump.sleep_ms(2);  // the query is in, its reply not yet out
    console({"restart 2000"});
    pump.sleep_ms(300);
    EXPECT_EQ(port.bytes_waiting(), 0u) << "the reply on its way is lost";
    // Reading the port does not move the drives in the model; advance brings it up to the present
    // before the azimuth is read.
    peer.model().advance(clock.now_us());
    const int stopped_at = peer.model().az();
    // The restart takes 2000 ms and 300 have passed, so this wait ends at 1800, still deaf. The
    // next 300 ms lead past the end of it.
    EXPECT_TRUE(exchange(frame('1'), 1500).empty()) << "starting up";
    EXPECT_EQ(peer.model().counters().unheard, 1u);
    pump.sleep_ms(300);
    const Bytes r = exchange(frame('1'));
    EXPECT_EQ(statuses(r), "    ") << "at rest, and no alarm";
    EXPECT_EQ(status_of(r).azimuth, std::to_string(peer.model().az()));
    // Moving east lowers the azimuth count.
    EXPECT_LT(stopped_at, 43500) << "it had moved";
    EXPECT_EQ(peer.model().az(), stopped_at) << "and moved no more";
}

TEST(Console, RefusesWhatItDoesNotUnderstandAndChangesNothing) {
    // The numbers lie just outside the ranges: 40 to 47 for the axis faults and 33 to 43 for the
    // alarm are accepted elsewhere in these tests.
    for (const char* line :
         {"az-fault 39", "az-fault 48", "az-fault", "el-fault x", "alarm 32", "alarm 44",
          "delay -1", "delay 60001", "extra 256", "truncate", "noise 0", "offline now",
          "restart -1", "restart 60001", "restart x", "bogus", "status please"}) {
        ControllerModel m;
        const ConsoleOutcome r = run_console_command(m, line, 0);
        EXPECT_FALSE(r.ok) << line;
        EXPECT_TRUE(r.text.starts_with("error: ")) << line << ": " << r.text;
        EXPECT_EQ(m.line_mode(), LineMode::normal);
        EXPECT_EQ(m.reply_delay_us(), base_reply_delay_us);
        EXPECT_EQ(m.az_fault() + m.el_fault(), 0);
        EXPECT_EQ(m.system_status(), 32);
        // No refused line may leave bytes queued for sending, not even noise 0.
        EXPECT_FALSE(m.next_output_due()) << line;
    }
}

TEST(Console, QuotesAnUnknownCommandWithoutItsControlBytes) {
    ControllerModel m;
    const ConsoleOutcome r = run_console_command(m, "\x1b[2J", 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text.find('\x1b'), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("\\x1B[2"), std::string::npos) << r.text;
}

TEST(Console, TakesCommandsInAnyCaseWithCommentsAndReportsState) {
    ControllerModel m;
    EXPECT_TRUE(run_console_command(m, "  AZ-FAULT   41  # jammed", 0).ok);
    EXPECT_EQ(m.az_fault(), 41);
    EXPECT_TRUE(run_console_command(m, "", 0).ok);
    // quit is only reported in the outcome; the model still answers the status command after it.
    EXPECT_TRUE(run_console_command(m, "quit", 0).quit);
    const ConsoleOutcome s = run_console_command(m, "status", 0);
    EXPECT_NE(s.text.find("41 Jammed"), std::string::npos) << s.text;
    EXPECT_NE(s.text.find("TELSTAR 11 (on it)"), std::string::npos) << s.text;
}

}  // namespace
}  // namespace sim::testing
