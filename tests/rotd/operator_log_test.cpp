// What an operator reads in the daemon's log and the clients' status, on the fake clock: a
// target the dish is at already starts no move, a replaced target and a park say so, a reset
// that cuts a move short says the move ended, every frame-port command for the axes is
// logged, and before the controller's first reply the daemon says it is starting, not that
// the controller is dead.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "host/testing/scoped_env.h"
#include "rotd/frame_server.h"
#include "rotd/log_stamp.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::DishTest;

std::size_t count_of(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(part) != std::string::npos;
    }));
}

TEST_F(DishTest, ATargetWithinTheToleranceStartsNoMoveAndLogsNothing) {
    run_for(1.5);
    const Position here = dish.position();
    ASSERT_EQ(here.code, rprt::ok);
    const std::size_t before = lines.size();
    // A -180..+180 tracker sends the target every cycle although the dish is on it.
    for (int cycle = 0; cycle < 10; ++cycle) {
        ASSERT_EQ(dish.set_position(here.azimuth + 0.02, here.elevation - 0.02), rprt::ok);
        run_for(0.8);
    }
    EXPECT_EQ(lines.size(), before) << lines.back();
    EXPECT_TRUE(peer.data_of(protocol::cmd_jog).empty());
}

TEST_F(DishTest, AReplacedTargetIsLoggedOnceAsSuch) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(100.0, 50.0), rprt::ok);
    run_for(0.5);
    ASSERT_TRUE(dish.moving());
    ASSERT_EQ(dish.set_position(250.0, 30.0), rprt::ok);
    ASSERT_EQ(dish.set_position(250.01, 30.0), rprt::ok) << "the same target again";
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    EXPECT_EQ(count_of(lines, "move to azimuth 100.00, elevation 50.00"), 1u);
    EXPECT_EQ(count_of(lines, "target replaced: move to azimuth 250.00, elevation 30.00"), 1u);
    EXPECT_EQ(count_of(lines, "target replaced"), 1u);
    EXPECT_EQ(count_of(lines, "move done"), 1u);
}

TEST_F(DishTest, AResetDuringAMoveSaysTheMoveEndedUnfinished) {
    run_for(1.5);
    ASSERT_EQ(dish.set_position(100.0, 50.0), rprt::ok);
    run_for(0.5);
    ASSERT_TRUE(dish.moving());
    ASSERT_EQ(dish.reset(1), rprt::ok);
    EXPECT_TRUE(
        logged("reset of both drives (R 1): the move under way ended unfinished (to "
               "azimuth 100.00, elevation 50.00)"));
    EXPECT_NE(dish.status().find("CANCELLED"), std::string::npos) << dish.status();
    run_for(2.0);
    EXPECT_FALSE(logged("move done"));
    // Idle, a reset is only a reset.
    lines.clear();
    ASSERT_EQ(dish.reset(1), rprt::ok);
    EXPECT_EQ(lines, std::vector<std::string>{"reset of both drives"});
    EXPECT_EQ(dish.status().find("CANCELLED"), std::string::npos) << dish.status();
}

class ParkLog : public DishTest {
  protected:
    ParkLog() : DishTest(with_park()) {}
    static pointing::SiteValues with_park() {
        pointing::SiteValues v = testing::sim_site();
        v.park_azimuth = 180.0;
        v.park_elevation = 45.0;
        return v;
    }
};

TEST_F(ParkLog, KIsLoggedAsAPark) {
    run_for(1.5);
    ASSERT_EQ(dish.park(), rprt::ok);
    EXPECT_TRUE(logged("park: move to azimuth 180.00, elevation 45.00")) << lines.back();
    ASSERT_TRUE(run_until([&] { return !dish.moving(); }, 120));
    ASSERT_EQ(dish.park(), rprt::ok);
    EXPECT_EQ(lines.back(), "park: the dish is there already (azimuth 180.00, elevation 45.00)");
    // A plain P is not a park.
    ASSERT_EQ(dish.set_position(200.0, 40.0), rprt::ok);
    EXPECT_EQ(lines.back().find("park"), std::string::npos) << lines.back();
}

TEST_F(DishTest, BeforeTheFirstReplyTheDaemonIsStartingNotDeadController) {
    EXPECT_EQ(dish.position().code, rprt::busy);
    EXPECT_EQ(dish.set_position(180.0, 40.0), rprt::busy);
    EXPECT_NE(dish.status().find("STARTING"), std::string::npos) << dish.status();
    EXPECT_EQ(dish.status().find("NO_POSITION"), std::string::npos) << dish.status();
    // A controller that never answers: after the first time-out it is no answer (-5).
    model().set_line_mode(sim::LineMode::silent);
    ASSERT_TRUE(run_until([&] { return dish.position().code != rprt::busy; }, 10));
    EXPECT_EQ(dish.position().code, rprt::timeout);
    EXPECT_NE(dish.status().find("NO_POSITION"), std::string::npos) << dish.status();
    EXPECT_EQ(dish.status().find("STARTING"), std::string::npos) << dish.status();
}

TEST_F(DishTest, BeforeTheFirstReplyAnAnsweringControllerEndsTheStartAtOnce) {
    ASSERT_EQ(dish.position().code, rprt::busy);
    ASSERT_TRUE(run_until([&] { return dish.position().code != rprt::busy; }, 1));
    EXPECT_EQ(dish.position().code, rprt::ok);
}

std::string frame(char code, std::string_view data = "") {
    const auto f = protocol::build_frame(49, code, data);
    return std::string(f.begin(), f.end());
}

TEST_F(DishTest, EveryFramePortCommandForTheAxesIsLogged) {
    FrameServer frames{pump, line, dish.observer(), false, log};
    run_for(1.5);
    const std::uint64_t panel = frames.attach("panel", [](std::string_view) {});
    // Jogs and a stop while the daemon is idle, as the panel sends them; a Query is no command
    // for the axes.
    for (const std::string& f :
         {frame('3', "WF0030"), frame('1'), frame('3', "US0010"), frame('3', "XS1000")}) {
        frames.receive(panel, f);
        run_for(0.5);
    }
    EXPECT_EQ(count_of(lines, "frame client panel sent"), 3u);
    // During the daemon's own move the command cancels it, and says so.
    run_for(15);
    ASSERT_EQ(dish.set_position(100.0, 50.0), rprt::ok);
    run_for(0.3);
    frames.receive(panel, frame('3', "XS1000"));
    EXPECT_TRUE(logged("move cancelled: frame client panel sent"));
    EXPECT_EQ(count_of(lines, "frame client panel sent"), 4u);
}

TEST(LogStamp, UtcToTheMillisecond) {
    using namespace std::chrono;
    // 2027-01-01 20:07:12.345 UTC
    const system_clock::time_point t{milliseconds{1'798'834'032'345}};
    EXPECT_EQ(utc_stamp(t), "2027-01-01T20:07:12.345Z ");
    EXPECT_EQ(utc_stamp(system_clock::time_point{}), "1970-01-01T00:00:00.000Z ");
}

TEST(LogStamp, TheJournalIsKnownByItsStreamNotByTheVariableAlone) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fds[1], &st), 0);
    const std::string mine = std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                             std::to_string(static_cast<unsigned long long>(st.st_ino));
    struct Case {
        std::optional<std::string> variable;
        bool journal;
    };
    for (const Case& c : {Case{mine, true}, Case{std::nullopt, false}, Case{"1:2", false},
                          Case{"not numbers", false}}) {
        host::testing::ScopedEnv env;
        env.set("JOURNAL_STREAM", c.variable);
        EXPECT_EQ(journal_stream(fds[1]), c.journal) << c.variable.value_or("(unset)");
    }
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace rotd
