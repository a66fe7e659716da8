// mx8krotd's frame port as programs use it, over real sockets, with mx8ksim as the controller:
// a client there sees the controller (frames out, replies in) while rotator clients go on
// being answered; what is not a well-formed frame for the controller never reaches it.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/rotd/station.h"

namespace rotd {
namespace {

using testing::LoopbackClient;
using testing::sleep_ms;
using testing::Station;

std::string frame(char code, std::string_view data = "", std::uint8_t address = 49) {
    const auto f = protocol::build_frame(address, code, data);
    return std::string(f.begin(), f.end());
}

// The simulator's own count of the frames it did not answer: refused, for another address,
// cut short, bytes discarded (the daemon's polls are answered meanwhile).
std::string sim_unanswered(sim::testing::SimProcess& sim) {
    sim.command("status");
    for (int i = 0; i < 16; ++i) {
        const std::string l = sim.read_line();
        if (l.starts_with("frames ")) return l.substr(l.find("answered, "));
    }
    return "no frames line";
}

TEST(FramePort, AClientSeesTheControllerWhileRotatorClientsAreAnswered) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.frame_port, 0) << st.log();
    LoopbackClient frames(st.frame_port);
    LoopbackClient rotator(st.port);
    ASSERT_TRUE(frames.connected() && rotator.connected());

    ASSERT_TRUE(frames.send(frame('5', "01")));
    const std::string names = frames.read(19);
    ASSERT_EQ(names.size(), 19u);
    const auto n = protocol::decode_name(names);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->index, "01");
    EXPECT_GT(n->stored(), 0);

    // Noise, a frame for another address, one with a wrong checksum: nothing comes back and
    // nothing reaches the controller; the good Query after them is answered.
    std::string bad = frame('3', "EF9999");
    bad.back() ^= 1;
    const std::string before = sim_unanswered(*st.sim);
    ASSERT_TRUE(frames.send("garbage\r\n" + frame('3', "EF9999", 50) + bad));
    sleep_ms(500);
    EXPECT_EQ(sim_unanswered(*st.sim), before) << "the controller saw none of it";
    ASSERT_TRUE(frames.send(frame('1')));
    const std::string status = frames.read(38);
    ASSERT_EQ(status.size(), 38u) << "only the Query's reply came back";
    EXPECT_TRUE(protocol::reply_well_formed('1', protocol::as_bytes(status)));

    const std::string p = rotator.ask("p\n", "\n");
    EXPECT_FALSE(p.starts_with("RPRT")) << p;
    const std::string log = st.log();
    EXPECT_NE(log.find("frame client 127.0.0.1:"), std::string::npos) << log;
    EXPECT_NE(log.find("dropped a frame: for address 50, not 49"), std::string::npos) << log;
    EXPECT_NE(log.find("dropped a frame: a wrong checksum"), std::string::npos) << log;
}

TEST(FramePort, AJogFromAFrameClientCancelsARotatorMove) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.frame_port, 0) << st.log();
    LoopbackClient rotator(st.port);
    ASSERT_EQ(rotator.ask("P 120 55\n"), "RPRT 0\n");
    sleep_ms(600);
    EXPECT_NE(rotator.ask("s\n").find("MOVING"), std::string::npos);

    LoopbackClient panel(st.frame_port);
    ASSERT_TRUE(panel.send(frame('3', "US0500")));
    EXPECT_EQ(panel.read(38).size(), 38u);
    const std::string s = rotator.ask("s\n");
    EXPECT_NE(s.find("CANCELLED"), std::string::npos) << s;
    EXPECT_NE(st.log().find("move cancelled: frame client 127.0.0.1:"), std::string::npos)
        << st.log();
    // Two seconds on, the dish stands still: the daemon moves it no more.
    sleep_ms(2000);
    const std::string a = rotator.ask("p\n");
    sleep_ms(1500);
    EXPECT_EQ(rotator.ask("p\n"), a);
}

TEST(FramePort, AClientGoneMidFrameCostsTheOthersNothing) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.frame_port, 0) << st.log();
    {
        LoopbackClient gone(st.frame_port);
        ASSERT_TRUE(gone.send(frame('3', "EF9999").substr(0, 5)));
        ASSERT_TRUE(gone.send(frame('5', "01")));  // and one on its way when it goes
    }
    LoopbackClient next(st.frame_port);
    ASSERT_TRUE(next.send(frame('1')));
    EXPECT_EQ(next.read(38).size(), 38u);
    st.daemon->err().wait_for_text("gone (closed by the peer)", 5000);
    EXPECT_NE(st.log().find("gone (closed by the peer)"), std::string::npos) << st.log();
}

// As "printf FRAMES | nc -N 127.0.0.1 4534" asks: the frames, then the sending side shut. The
// replies come, and then the end of the connection, as on the rotator port.
TEST(FramePort, AClientThatHalfClosesAfterSendingGetsItsReplies) {
    Station st;
    st.start_sim();
    st.start_daemon();
    ASSERT_GT(st.frame_port, 0) << st.log();
    LoopbackClient frames(st.frame_port);
    ASSERT_TRUE(frames.send(frame('1') + frame('5', "01")));
    frames.shut_write();
    const std::string replies = frames.read(38 + 19);
    ASSERT_EQ(replies.size(), 38u + 19u) << st.log();
    EXPECT_TRUE(protocol::reply_well_formed('1', protocol::as_bytes(replies.substr(0, 38))));
    EXPECT_EQ(frames.read_some(), "") << "then the daemon closes the connection";
    st.daemon->err().wait_for_text("gone (closed by the peer, every reply sent)", 5000);
    EXPECT_NE(st.log().find("gone (closed by the peer, every reply sent): 2 frames exchanged"),
              std::string::npos)
        << st.log();
}

TEST(FramePort, OffListensNowhere) {
    Station st;
    st.start_sim();
    st.start_daemon({"--frame-port", "off"});
    ASSERT_GT(st.port, 0) << st.log();
    EXPECT_EQ(st.log().find("controller frames on"), std::string::npos) << st.log();
}

}  // namespace
}  // namespace rotd
