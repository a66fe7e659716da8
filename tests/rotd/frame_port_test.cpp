// The frame port on the fake clock: frame clients beside the daemon's own poller and mover, on
// the simulator's model. A client's frame is one exchange, its reply goes back to it alone,
// it waits for no more than the exchange under way; motion from a client ends the daemon's
// own move; a rotator stop stops everything; clients' Queries stand for polls; clients take
// turns, and one that floods or goes costs the others nothing.
#include <gtest/gtest.h>

#include <memory>

#include "protocol/commands.h"
#include "rotd/frame_server.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd {
namespace {

using testing::DishTest;

std::string frame(char code, std::string_view data = "") {
    const auto f = protocol::build_frame(49, code, data);
    return std::string(f.begin(), f.end());
}

class FramePortTest : public DishTest {
  protected:
    struct Reply {
        std::int64_t at_us;
        std::string bytes;
    };
    struct Client {
        std::uint64_t id = 0;
        std::vector<Reply> replies;
        std::string all() const {
            std::string s;
            for (const Reply& r : replies) s += r.bytes;
            return s;
        }
    };

    FramePortTest() { run_for(1.5); }  // the first polls are in: the position is known

    Client& connect(const std::string& name) {
        auto c = std::make_unique<Client>();
        Client* raw = c.get();
        c->id = frames.attach(name, [this, raw](std::string_view b) {
            raw->replies.push_back({clock.now_us(), std::string(b)});
        });
        clients.push_back(std::move(c));
        return *raw;
    }
    void send(const Client& c, std::string_view bytes) { frames.receive(c.id, bytes); }
    // Runs until the next exchange of the daemon's own (a poll) is under way.
    void run_into_poll() {
        const std::size_t n = peer.writes.size();
        ASSERT_TRUE(run_until([&] { return peer.writes.size() > n && !line.idle(); }, 5));
    }
    std::size_t writes_of(const std::string& f) const {
        return static_cast<std::size_t>(std::count_if(peer.writes.begin(), peer.writes.end(),
                                                      [&](const auto& w) { return w.frame == f; }));
    }

    // The server is destroyed before the line and the dish of the fixture.
    FrameServer frames{pump, line, dish.observer(), false, log};
    std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(FramePortTest, EachFrameIsOneExchangeAnsweredToItsClientAlone) {
    Client& a = connect("a");
    Client& b = connect("b");
    struct Case {
        char code;
        const char* data;
        std::size_t reply;
    };
    for (const Case& c :
         {Case{'1', "", 38}, Case{'0', "", 11}, Case{'5', "01", 19}, Case{'4', "H", 38}}) {
        SCOPED_TRACE(c.code);
        a.replies.clear();
        const std::string f = frame(c.code, c.data);
        const std::int64_t sent = clock.now_us();
        send(a, f);
        run_for(0.2);  // the control panel's pause after each frame
        ASSERT_EQ(a.replies.size(), 1u);
        const std::string& r = a.replies[0].bytes;
        EXPECT_EQ(r.size(), c.reply);
        EXPECT_TRUE(protocol::reply_well_formed(c.code, protocol::as_bytes(r)));
        EXPECT_LT(a.replies[0].at_us - sent, 100 * host::us_per_ms) << "the pause finds it in";
        EXPECT_EQ(peer.writes.back().frame, f) << "the frame went on the line as it came";
    }
    EXPECT_TRUE(b.replies.empty());
}

TEST_F(FramePortTest, AFrameWaitsForNoMoreThanTheExchangeUnderWay) {
    Client& a = connect("a");
    run_into_poll();
    const std::int64_t poll_at = peer.writes.back().at_us;
    const std::string f = frame('5', "01");
    send(a, f);
    run_for(0.2);
    ASSERT_EQ(a.replies.size(), 1u);
    ASSERT_EQ(peer.writes.back().frame, f);
    // The poll's exchange at 9600 bit/s: the frame, the turnaround and 38 reply bytes.
    EXPECT_LT(peer.writes.back().at_us - poll_at, 60 * host::us_per_ms);

    // The control panel's start-up: a name query every 0.2 s and a bit. The daemon's own
    // polls go on, after a client's exchange, and none holds a client's frame up.
    a.replies.clear();
    const std::size_t polls_before = peer.data_of(protocol::cmd_query).size();
    for (int i = 0; i < 41; ++i) {
        const std::int64_t sent = clock.now_us();
        send(a, frame('5', "01"));
        run_for(0.21);
        ASSERT_EQ(a.replies.size(), static_cast<std::size_t>(i + 1));
        EXPECT_LT(a.replies.back().at_us - sent, 100 * host::us_per_ms) << "frame " << i;
    }
    // Nobody asks for the position (a frame client's own polls are its own): the idle pace.
    EXPECT_GE(peer.data_of(protocol::cmd_query).size() - polls_before,
              static_cast<std::size_t>(41 * 0.21 * host::us_per_s / idle_poll_us) - 1);
    EXPECT_EQ(dish.position().code, rprt::ok);
}

TEST_F(FramePortTest, WhatTheControllerAnswersGoesBackAndNothingWhenItIsSilent) {
    Client& a = connect("a");
    model().set_line_mode(sim::LineMode::silent);
    send(a, frame('1'));
    run_for(4.0);
    EXPECT_TRUE(a.replies.empty()) << "no answer: the client's own time-out speaks";

    model().set_line_mode(sim::LineMode::offline);
    run_for(4.0);  // the daemon's own poll under way ends
    const std::int64_t sent = clock.now_us();
    send(a, frame('1'));
    run_for(4.0);
    ASSERT_EQ(a.replies.size(), 1u);
    const auto offline = protocol::encode_offline(49, '1');
    EXPECT_EQ(a.replies[0].bytes, std::string(offline.begin(), offline.end()));
    // Within the 3 s of the panel's wait, counted from when the frame came.
    EXPECT_LE(a.replies[0].at_us - sent, 3 * host::us_per_s + 1);

    model().set_line_mode(sim::LineMode::normal);
    run_for(4.0);
    a.replies.clear();
    send(a, frame('1'));
    run_for(0.2);
    ASSERT_EQ(a.replies.size(), 1u);
    EXPECT_EQ(a.replies[0].bytes.size(), 38u);
}

TEST_F(FramePortTest, ACommandForTheAxesFromAClientEndsTheDaemonsMove) {
    struct Case {
        char code;
        const char* data;
        bool cancels;
    };
    bool far_side = false;
    for (const Case& c :
         {Case{'3', "US0100", true}, Case{'3', "XS1000", true}, Case{'2', " ASTRA 1   ", true},
          Case{'6', "RE", true}, Case{'1', "", false}, Case{'4', "V", false}}) {
        SCOPED_TRACE(std::string(1, c.code) + c.data);
        Client& a = connect(std::string("client ") + c.code + c.data);
        far_side = !far_side;
        ASSERT_EQ(far_side ? dish.set_position(200.0, 30.0) : dish.set_position(100.0, 55.0),
                  rprt::ok);
        run_for(1.0);
        ASSERT_TRUE(dish.moving());
        const std::size_t before = peer.writes.size();
        const std::size_t stops_before = writes_of(frame('3', "XS1000"));
        const std::string f = frame(c.code, c.data);
        send(a, f);
        EXPECT_EQ(dish.moving(), !c.cancels);
        EXPECT_EQ(dish.status().find("CANCELLED") != std::string::npos, c.cancels);
        run_for(1.5);
        ASSERT_EQ(a.replies.size(), 1u);
        const auto after = std::vector(peer.writes.begin() + static_cast<std::ptrdiff_t>(before),
                                       peer.writes.end());
        const auto at =
            std::find_if(after.begin(), after.end(), [&](const auto& w) { return w.frame == f; });
        ASSERT_NE(at, after.end());
        if (!c.cancels) {
            dish.stop();
            run_for(1.0);
            continue;
        }
        EXPECT_TRUE(logged("move cancelled: frame client client " + std::string(1, c.code)));
        // A stop of the daemon's own first (unless the client's is the stop), then the
        // client's frame; no jog of the daemon's after the client's command.
        const bool client_stops = f == frame('3', "XS1000");
        EXPECT_EQ(writes_of(frame('3', "XS1000")) - stops_before, 1u);
        if (!client_stops) {
            ASSERT_NE(at, after.begin());
            EXPECT_EQ((at - 1)->frame, frame('3', "XS1000"));
        }
        for (auto w = at + 1; w != after.end(); ++w)
            EXPECT_EQ(w->frame, frame('1')) << "only polls after the client's command";
        // The rotator clients wait until the operator's hand is off the dish.
        EXPECT_EQ(dish.set_position(150.0, 40.0), rprt::rejected);
        EXPECT_NE(dish.status().find("OPERATOR"), std::string::npos) << dish.status();
        ASSERT_TRUE(run_until([&] { return !dish.operator_holds(); }, 15));
        // The next move of a rotator client goes as before.
        dish.stop();
        run_for(1.0);
        EXPECT_EQ(dish.status().find("CANCELLED"), std::string::npos);
    }
}

// A tracker repeating its P every 0.8 s, as gpredict does, while the operator sends Auto from
// the panel: the operator's move runs to its end, the tracker is refused until the dish has
// been still for the quiet time (10 s), and the log says so once each way.
TEST_F(FramePortTest, TheOperatorsHandWinsAgainstATrackerUntilTheDishHasBeenQuiet) {
    Client& panel = connect("panel");
    ASSERT_EQ(dish.set_position(200.0, 33.0), rprt::ok);
    run_for(0.8);
    ASSERT_TRUE(dish.moving());
    const std::string autos = frame('2', " TELSTAR 11");
    send(panel, autos);
    std::int64_t still_since = 0, taken = 0;
    for (int i = 0; i < 100 && !taken; ++i) {  // 80 s at most
        const int code = dish.set_position(200.0, 33.0);
        if (code == rprt::ok) {
            taken = clock.now_us();
            break;
        }
        EXPECT_EQ(code, rprt::rejected);
        EXPECT_EQ(dish.move(direction::up, 50, 3), rprt::rejected);
        EXPECT_NE(dish.status().find("OPERATOR"), std::string::npos) << dish.status();
        run_for(0.8);
        if (model().az_axis().moving() || model().el_axis().moving())
            still_since = 0;
        else if (!still_since)
            still_since = clock.now_us();
    }
    ASSERT_NE(taken, 0) << "refused for ever";
    ASSERT_NE(still_since, 0);
    EXPECT_EQ(model().az(), 43500) << "the operator's Auto went to its end";
    EXPECT_EQ(model().el(), 9045);
    // The dish stood still for the quiet time (counted from a poll, seen here every 0.8 s).
    EXPECT_GE(taken - still_since, 10 * host::us_per_s - 800 * host::us_per_ms);
    EXPECT_LE(taken - still_since, 12 * host::us_per_s);
    const auto at = std::find_if(peer.writes.begin(), peer.writes.end(),
                                 [&](const auto& w) { return w.frame == autos; });
    ASSERT_NE(at, peer.writes.end());
    for (auto w = at + 1; w != peer.writes.end() && w->at_us < taken; ++w)
        EXPECT_EQ(w->frame, frame('1')) << "only polls until the tracker's move is taken";
    const auto count = [&](const std::string& part) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(part) != std::string::npos;
        });
    };
    EXPECT_EQ(count("refused: the operator has the dish (frame client panel sent"), 1);
    EXPECT_EQ(count("rotator moves are taken again"), 1);
    EXPECT_EQ(dish.status().find("OPERATOR"), std::string::npos);

    // The rotator's S stops the operator's move too; the hand stays the operator's.
    dish.stop();
    run_for(1.5);
    send(panel, frame('2', " ASTRA 1   "));
    run_for(1.0);
    ASSERT_TRUE(model().az_axis().moving());
    EXPECT_EQ(dish.stop(), rprt::ok);
    run_for(1.0);
    EXPECT_FALSE(model().az_axis().moving() || model().el_axis().moving());
    EXPECT_EQ(dish.set_position(200.0, 33.0), rprt::rejected);
}

TEST_F(FramePortTest, ARotatorStopDropsTheClientsCommandsForTheAxesStillWaiting) {
    Client& a = connect("a");
    Client& b = connect("b");
    run_into_poll();
    send(a, frame('3', "WF2000"));
    send(b, frame('1'));
    ASSERT_EQ(dish.stop(), rprt::ok);
    run_for(1.0);
    EXPECT_EQ(writes_of(frame('3', "WF2000")), 0u) << "nothing moves after the stop";
    EXPECT_TRUE(a.replies.empty());
    ASSERT_EQ(b.replies.size(), 1u) << "a query is no command for the axes";
    EXPECT_TRUE(logged("dropped 1 frame client command(s) for the axes"));
    EXPECT_TRUE(logged("frame client a: dropped a frame unsent: a rotator client's stop"));
    EXPECT_FALSE(model().az_axis().moving());
}

TEST_F(FramePortTest, TheClientsQueriesKeepThePositionFreshWithoutPollsOfTheDaemonsOwn) {
    Client& panel = connect("panel");
    const double start = dish_points().azimuth;
    send(panel, frame('2', " HOTBIRD   "));
    run_for(0.21);
    const std::size_t queries_before = peer.data_of(protocol::cmd_query).size();
    std::size_t sent = 0;
    // The move watch: a Query every 0.2 s and a bit, for 10 s.
    for (; sent < 45; ++sent) {
        send(panel, frame('1'));
        run_for(0.22);
        // The position is the one of the panel's last reply.
        const auto s = protocol::decode_status(panel.replies.back().bytes);
        ASSERT_TRUE(s);
        const Position p = dish.position();
        ASSERT_EQ(p.code, rprt::ok);
        EXPECT_EQ(p.azimuth, site.azimuth_at(*s->azimuth_count()));
        EXPECT_EQ(p.elevation, site.elevation_at(*s->elevation_count()));
    }
    EXPECT_EQ(peer.data_of(protocol::cmd_query).size() - queries_before, sent)
        << "no poll of the daemon's own while the panel watches";
    EXPECT_GT(testing::azimuth_apart(dish_points().azimuth, start), 0.5) << "it has moved";
}

// What the web page and the frame port read: one observer that is told of every status, the
// daemon's polls and jogs and a client's Queries alike, and of a client's command for the axes
// before its frame goes out.
TEST_F(FramePortTest, OneObserverIsToldOfEveryStatusTheDaemonsAndTheClients) {
    struct Seen {
        Sender from;
        std::size_t writes;  // frames on the line by then
        std::string command;
    };
    std::vector<Seen> seen;
    dish.observer().subscribe([&](const LineState& st, Change m) {
        if (m & change::status) seen.push_back({st.status_from, peer.writes.size(), ""});
        if (m & change::client_command)
            seen.push_back({Sender::client, peer.writes.size(), st.client_command});
    });
    auto count = [&](Sender from) {
        return std::count_if(seen.begin(), seen.end(),
                             [&](const Seen& s) { return s.from == from && s.command.empty(); });
    };
    run_for(2.0);
    EXPECT_GT(count(Sender::poll), 0);
    Client& panel = connect("panel");
    for (int i = 0; i < 3; ++i) {
        send(panel, frame('1'));
        run_for(0.22);
    }
    EXPECT_EQ(count(Sender::client), 3);
    ASSERT_EQ(dish.set_position(200.0, 30.0), rprt::ok);
    run_for(1.0);
    EXPECT_GT(count(Sender::move), 0) << "a jog's reply is a status too";
    const std::size_t before = peer.writes.size();
    send(panel, frame('3', "US0100"));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().command,
              "frame client panel sent " + protocol::command_name('3', "US0100"));
    EXPECT_EQ(seen.back().writes, before) << "told before the frame goes out";
    EXPECT_FALSE(dish.moving()) << "and the dish took it as the operator's hand";
    const long from_clients = count(Sender::client);
    run_for(0.3);
    EXPECT_EQ(count(Sender::client), from_clients + 1) << "the jog's reply";
}

TEST_F(FramePortTest, ClientsTakeTurnsAndOneThatFloodsIsHeldToItsShare) {
    Client& flood = connect("flood");
    Client& panel = connect("panel");
    std::string burst;
    for (int i = 0; i < 50; ++i) burst += frame('5', "02");
    std::int64_t worst = 0;
    for (int i = 0; i < 40; ++i) {
        send(flood, burst);
        const std::int64_t sent = clock.now_us();
        const std::size_t had = panel.replies.size();
        send(panel, frame('5', "01"));
        for (int quarter = 0; quarter < 4; ++quarter) {
            run_for(0.0525);
            send(flood, burst);  // it never lets up
        }
        ASSERT_EQ(panel.replies.size(), had + 1) << "round " << i;
        worst = std::max(worst, panel.replies.back().at_us - sent);
    }
    // The panel's frame waited for the flood's exchange under way and a poll at most: its reply
    // was in before the panel's pause ended.
    EXPECT_LT(worst, 150 * host::us_per_ms);
    EXPECT_GT(frames.counts().dropped, 1000u);
    EXPECT_GT(flood.replies.size(), 40u) << "the flood has its share too";
    EXPECT_EQ(dish.position().code, rprt::ok) << "and the poller its own";
    const auto flood_lines = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("frame client flood: ");
    });
    EXPECT_LE(flood_lines, static_cast<long>(drops_logged) + 1) << "the log is not flooded";
}

// However many flood (the frame port's limit less one), a client that paces itself, as the
// control panel does, waits for the exchange under way only: its reply is in within its pause.
TEST_F(FramePortTest, APacedClientsTurnDoesNotGrowWithTheFloodingClients) {
    std::vector<Client*> floods;
    for (std::size_t i = 0; i + 1 < max_frame_clients; ++i)
        floods.push_back(&connect("flood" + std::to_string(i)));
    Client& panel = connect("panel");
    std::string burst;
    for (int i = 0; i < 8; ++i) burst += frame('5', "02");
    auto flood_all = [&] {
        for (Client* f : floods) send(*f, burst);
    };
    std::int64_t worst = 0;
    for (int i = 0; i < 30; ++i) {
        flood_all();
        const std::int64_t sent = clock.now_us();
        const std::size_t had = panel.replies.size();
        send(panel, frame('1'));
        for (int quarter = 0; quarter < 4; ++quarter) {
            run_for(0.0525);
            flood_all();
        }
        ASSERT_EQ(panel.replies.size(), had + 1) << "round " << i;
        worst = std::max(worst, panel.replies.back().at_us - sent);
    }
    EXPECT_LT(worst, 150 * host::us_per_ms);
    std::size_t flood_replies = 0;
    for (const Client* f : floods) flood_replies += f->replies.empty() ? 0 : 1;
    EXPECT_EQ(flood_replies, floods.size()) << "every flooding client has its turns too";
}

TEST_F(FramePortTest, AFloodOfRotatorStopsLeavesTheClientsTheirTurn) {
    Client& panel = connect("panel");
    const std::size_t stops_before = writes_of(frame('3', "XS1000"));
    std::int64_t worst = 0;
    for (int i = 0; i < 20; ++i) {
        const std::size_t had = panel.replies.size();
        const std::int64_t sent = clock.now_us();
        send(panel, frame('1'));
        // A rotator client's S, again and again, as fast as the daemon reads them.
        ASSERT_TRUE(run_until(
            [&] {
                EXPECT_EQ(dish.stop(), rprt::ok);
                return panel.replies.size() > had;
            },
            4.0))
            << "round " << i << ": the panel's Query never had its turn";
        worst = std::max(worst, panel.replies.back().at_us - sent);
    }
    // Behind the stop under way and one more at most.
    EXPECT_LT(worst, 300 * host::us_per_ms);
    EXPECT_GE(writes_of(frame('3', "XS1000")) - stops_before, 20u) << "one a turn";
}

TEST_F(FramePortTest, AClientThatGoesCostsNothing) {
    Client& a = connect("a");
    Client& b = connect("b");
    const std::size_t before = peer.writes.size();
    // Half a frame, then gone.
    send(a, frame('3', "EF2000").substr(0, 6));
    frames.detach(a.id, "closed by the peer");
    // A frame waiting behind a poll, then gone.
    Client& c = connect("c");
    run_into_poll();
    send(c, frame('3', "EF2000"));
    frames.detach(c.id, "closed by the peer");
    // A frame under way, then gone: its reply goes nowhere.
    Client& d = connect("d");
    run_for(0.3);
    send(d, frame('5', "03"));
    run_for(0.005);
    ASSERT_EQ(peer.writes.back().frame, frame('5', "03")) << "under way";
    frames.detach(d.id, "closed by the peer");
    run_for(0.5);
    EXPECT_EQ(writes_of(frame('3', "EF2000")), 0u);
    EXPECT_TRUE(a.replies.empty() && c.replies.empty() && d.replies.empty());

    send(b, frame('1'));
    run_for(0.2);
    ASSERT_EQ(b.replies.size(), 1u);
    EXPECT_EQ(b.replies[0].bytes.size(), 38u);
    EXPECT_GT(peer.writes.size(), before);
    EXPECT_TRUE(logged("frame client a gone (closed by the peer): 0 frames exchanged"));
    run_for(0.1);
    EXPECT_EQ(frames.clients(), 1u);
}

// "printf FRAMES | nc -N": every frame sent, then the sending side shut. The replies still
// due go back, in order, and then the client goes; one with nothing due goes at once.
TEST_F(FramePortTest, AClientThatHalfClosesGetsTheRepliesStillDueThenGoes) {
    Client& a = connect("a");
    send(a, frame('1') + frame('5', "01") + frame('0'));
    frames.input_ended(a.id);
    EXPECT_EQ(frames.clients(), 1u) << "kept while its replies are due";
    run_for(0.5);
    ASSERT_EQ(a.replies.size(), 3u);
    EXPECT_EQ(a.replies[0].bytes.size(), 38u);
    EXPECT_EQ(a.replies[1].bytes.size(), 19u);
    EXPECT_EQ(a.replies[2].bytes.size(), 11u);
    EXPECT_EQ(frames.clients(), 0u);
    EXPECT_TRUE(logged("frame client a gone (closed by the peer, every reply sent): 3 frames"));

    Client& b = connect("b");
    frames.input_ended(b.id);
    EXPECT_EQ(frames.clients(), 0u);

    // A silent controller: the exchange ends at its time-out, and so does the wait.
    Client& c = connect("c");
    model().set_line_mode(sim::LineMode::silent);
    send(c, frame('1'));
    frames.input_ended(c.id);
    run_for(4.0);
    EXPECT_TRUE(c.replies.empty());
    EXPECT_EQ(frames.clients(), 0u);
}

TEST_F(FramePortTest, AFrameThatWaitedOutItsClientsTimeOutIsNotSent) {
    Client& a = connect("a");
    Client& b = connect("b");
    model().set_line_mode(sim::LineMode::silent);
    run_into_poll();  // it takes its whole 3 s: the frames behind it have waited them out
    send(a, frame('0'));
    send(b, frame('5', "01"));
    run_for(7.0);
    EXPECT_EQ(writes_of(frame('0')), 0u);
    EXPECT_EQ(writes_of(frame('5', "01")), 0u);
    EXPECT_TRUE(a.replies.empty() && b.replies.empty());
    EXPECT_TRUE(logged("frame client a: dropped a frame unsent: it waited 3 s"));
    EXPECT_TRUE(logged("frame client b: dropped a frame unsent: it waited 3 s"));
}

// Read-only, only the queries reach the line; every other command is answered with the
// controller's refusal, in its turn, so that the client says it was refused rather than that
// the controller does not answer.
TEST_F(FramePortTest, ReadOnlyOnlyQueriesPassTheOthersAreRefused) {
    FrameServer ro{pump, line, dish.observer(), true, log};
    std::vector<std::string> got;
    const auto id = ro.attach("ro", [&](std::string_view b) { got.emplace_back(b); });
    ro.receive(id,
               frame('1') + frame('3', "EF2000") + frame('2', " ASTRA 1   ") + frame('6', "PN"));
    run_for(1.0);
    ro.receive(id, frame('5', "01") + frame('0'));
    run_for(1.0);
    const auto refusal = [](char code) {
        const protocol::Bytes b = protocol::encode_refusal(49, code);
        return std::string(b.begin(), b.end());
    };
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0].size(), 38u) << "the query before them first";
    EXPECT_EQ(got[1], refusal('3'));
    EXPECT_EQ(got[2], refusal('2'));
    EXPECT_EQ(got[3], refusal('6'));
    EXPECT_EQ(got[4].size(), 19u);
    EXPECT_EQ(got[5].size(), 11u);
    EXPECT_EQ(ro.counts().dropped, 3u);
    EXPECT_TRUE(logged("frame client ro: dropped a frame: a jog EF2000: read-only"));
    EXPECT_TRUE(peer.data_of(protocol::cmd_jog).empty());
}

}  // namespace
}  // namespace rotd
