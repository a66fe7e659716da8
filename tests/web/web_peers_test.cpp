// mx8krotd --http as a user runs it, against mx8ksim: the API's state is what rotctl's p says,
// a move through the API goes where it was sent, and every request a browser could be tricked
// into (or a flood, or a slow client) is refused while the rotator port's p is answered at once.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "tests/rotd/station.h"
#include "tests/web/http_client.h"

namespace rotd {
namespace {

using host::testing::LoopbackClient;
using nlohmann::json;
using testing::sleep_ms;
using testing::Station;
using web_testing::http;
using web_testing::HttpAnswer;

constexpr int p_prompt_ms = 500;  // far more than p takes, far less than a stalled pump

struct WebStation {
    Station st;
    int http_port = 0;
    std::string token;

    explicit WebStation(std::vector<std::string> extra = {"--http-control"}) {
        st.start_sim();
        std::vector<std::string> args{"--http", "127.0.0.1:0"};
        args.insert(args.end(), extra.begin(), extra.end());
        st.start_daemon(args);
        const std::string mark = "web page at http://127.0.0.1:";
        if (st.daemon->err().wait_for_text(mark, 5000)) {
            const std::string& log = st.daemon->err().text();
            http_port = std::stoi(log.substr(log.find(mark) + mark.size()));
        }
        std::ifstream t(st.path("mx8krotd.token"));
        std::getline(t, token);
    }
    std::string host() const { return web_testing::host_line(http_port); }
    std::string auth() const { return "Authorization: Bearer " + token + "\r\n"; }
    HttpAnswer get(const std::string& path) { return http(http_port, "GET", path, host()); }
    HttpAnswer control(const std::string& what, const std::string& body) {
        return http(http_port, "POST", "/api/" + what,
                    host() + auth() + "Content-Type: application/json\r\n", body);
    }
    // p on the rotator port: the position, and how long the answer took.
    struct P {
        double az = NAN, el = NAN;
        double ms = 1e9;
    };
    P p() {
        LoopbackClient c(st.port);
        const auto t0 = std::chrono::steady_clock::now();
        std::string a = c.send("p\n") ? c.read_lines(2) : std::string();
        P r;
        r.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                   .count();
        if (const auto nl = a.find('\n'); nl != std::string::npos && !a.starts_with("RPRT")) {
            r.az = std::atof(a.c_str());
            r.el = std::atof(a.c_str() + nl + 1);
        }
        return r;
    }
};

TEST(WebPeers, ServesThePageAndAStateThatAgreesWithP) {
    WebStation w;
    ASSERT_NE(w.http_port, 0) << w.st.log();
    const HttpAnswer page = w.get("/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Content-Type").starts_with("text/html"));
    EXPECT_NE(page.body.find("<html"), std::string::npos);
    for (const HttpAnswer& a : {page, w.get("/api/state"), w.get("/metrics")}) {
        EXPECT_NE(a.header("Content-Security-Policy").find("default-src 'none'"),
                  std::string::npos);
        EXPECT_EQ(a.header("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(a.header("Access-Control-Allow-Origin"), "");
    }
    const auto p = w.p();
    const json s = json::parse(w.get("/api/state").body);
    EXPECT_TRUE(s["online"].get<bool>());
    EXPECT_NEAR(s["azimuth"]["degrees"].get<double>(), p.az, 0.006);
    EXPECT_NEAR(s["elevation"]["degrees"].get<double>(), p.el, 0.006);
    EXPECT_EQ(s["azimuth"]["state"], "stopped");
    EXPECT_FALSE(s["control"].is_null());
    const json sky = json::parse(w.get("/api/sky").body);
    EXPECT_GE(sky["reach"].size(), 4u);
    EXPECT_EQ(sky["reach"].front(), sky["reach"].back());  // closed
    EXPECT_GT(sky["arc"].size(), 100u);
    EXPECT_TRUE(json::parse(w.get("/api/log").body).is_array());
    EXPECT_TRUE(json::parse(w.get("/api/trail").body).is_array());
}

TEST(WebPeers, AMoveThroughTheApiGoesWhereItWasSentAndStopEndsOne) {
    WebStation w;
    ASSERT_NE(w.http_port, 0) << w.st.log();
    const HttpAnswer a = w.control("move", R"({"azimuth":190,"elevation":35})");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(json::parse(a.body), json({{"ok", true}}));
    const json during = json::parse(w.get("/api/state").body);
    EXPECT_EQ(during["moved_by"], "page");
    WebStation::P p;
    for (int i = 0; i < 100; ++i) {
        p = w.p();
        if (std::fabs(p.az - 190) < 0.15 && std::fabs(p.el - 35) < 0.15) break;
        sleep_ms(100);
    }
    EXPECT_NEAR(p.az, 190, 0.15);
    EXPECT_NEAR(p.el, 35, 0.15);
    // The trail holds the way there, ending where p says.
    const json trail = json::parse(w.get("/api/trail").body);
    ASSERT_GE(trail.size(), 3u);
    EXPECT_NEAR(trail.back()[1].get<double>(), p.az, 0.01);
    EXPECT_NEAR(trail.back()[2].get<double>(), p.el, 0.01);
    // Beyond the limits: refused with the daemon's own words, as a P would be.
    const HttpAnswer far = w.control("move", R"({"azimuth":10,"elevation":35})");
    EXPECT_EQ(far.status, 400);
    EXPECT_NE(far.body.find("beyond the limits"), std::string::npos) << far.body;
    // A move under way, then Stop: the dish stops short of the target.
    ASSERT_EQ(w.control("move", R"({"longitude":"15W"})").status, 200);
    sleep_ms(300);
    ASSERT_EQ(w.control("stop", "{}").status, 200);
    sleep_ms(300);
    EXPECT_TRUE(json::parse(w.get("/api/state").body)["move"].is_null());
    EXPECT_NE(w.st.log().find("mx8krotd: stop"), std::string::npos);
}

// The sky names the simulator's stored satellites as the controller gives them; one the dish
// has been seen on is placed there, and a move to it by number goes there.
TEST(WebPeers, TheSkyHasTheControllersNamesAndThePolarizerToggles) {
    WebStation w;
    ASSERT_NE(w.http_port, 0) << w.st.log();
    json sky;
    for (int i = 0; i < 50; ++i, sleep_ms(100)) {
        sky = json::parse(w.get("/api/sky").body);
        if (sky["satellites"].size() >= 12) break;
    }
    ASSERT_GE(sky["satellites"].size(), 12u) << sky["satellites"].dump();
    EXPECT_EQ(sky["satellites"][0]["number"], 1);
    // The simulator starts on TELSTAR 11: seen there.
    const auto p = w.p();
    const json* seen = nullptr;
    for (const json& s : sky["satellites"])
        if (s["source"] == "seen") seen = &s;
    ASSERT_NE(seen, nullptr) << sky["satellites"].dump();
    EXPECT_NEAR((*seen)["azimuth"].get<double>(), p.az, 0.01);
    EXPECT_NEAR((*seen)["elevation"].get<double>(), p.el, 0.01);
    const int number = (*seen)["number"].get<int>();
    // Away, then back to it by its number.
    ASSERT_EQ(w.control("move", R"({"azimuth":190,"elevation":35})").status, 200);
    for (int i = 0; i < 100 && std::fabs(w.p().az - 190) > 0.15; ++i) sleep_ms(100);
    ASSERT_EQ(w.control("move", json({{"satellite", number}}).dump()).status, 200);
    WebStation::P back;
    for (int i = 0; i < 100; ++i, sleep_ms(100)) {
        back = w.p();
        if (std::fabs(back.az - p.az) < 0.15 && std::fabs(back.el - p.el) < 0.15) break;
    }
    EXPECT_NEAR(back.az, p.az, 0.15);
    EXPECT_EQ(w.control("move", R"({"satellite":99})").status, 404);
    // The polarizer: to the other of H and V, as the next status shows.
    const json before = json::parse(w.get("/api/state").body)["polarization"];
    ASSERT_TRUE(before == "H" || before == "V") << before;
    ASSERT_EQ(w.control("polarization", "{}").status, 200);
    json after = before;  // null while the polarizer turns
    for (int i = 0; i < 100 && (after == before || after.is_null()); ++i, sleep_ms(100))
        after = json::parse(w.get("/api/state").body)["polarization"];
    EXPECT_EQ(after, before == "H" ? "V" : "H");
}

// The events: the state at once, then one per new state while a move goes on, its target
// in the first ones and none once it is done; log lines as the daemon writes them.
TEST(WebPeers, TheEventsFollowAMoveToItsEnd) {
    WebStation w;
    ASSERT_NE(w.http_port, 0) << w.st.log();
    LoopbackClient events(w.http_port);
    ASSERT_TRUE(events.send("GET /api/events HTTP/1.1\r\n" + w.host() + "\r\n"));
    std::string got;
    for (int i = 0; i < 10 && got.find("event: state") == std::string::npos; ++i)
        got += events.read_some(65536);
    EXPECT_NE(got.find("text/event-stream"), std::string::npos) << got.substr(0, 300);
    got.erase(0, got.find("event: state"));  // the state at once; the sky before it
    ASSERT_EQ(w.control("move", R"({"azimuth":190,"elevation":35})").status, 200);
    std::vector<json> states;
    bool logged = false;
    for (int i = 0; i < 200; ++i) {  // each read waits at most 5 s; a move takes about 3
        got += events.read_some(65536);
        for (auto at = got.find("event: "); at != std::string::npos; at = got.find("event: ")) {
            const auto end = got.find("\n\n", at);
            if (end == std::string::npos) break;
            const std::string ev = got.substr(at, end - at);
            got.erase(0, end + 2);
            const auto data = ev.find("data: ");
            if (data == std::string::npos) continue;
            const json j =
                json::parse(ev.substr(data + 6, ev.find('\n', data) - data - 6), nullptr, false);
            if (ev.starts_with("event: state")) states.push_back(j);
            if (ev.starts_with("event: log") &&
                j["line"].get<std::string>().starts_with("move done"))
                logged = true;
        }
        if (logged && !states.empty() && states.back()["move"].is_null()) break;
    }
    ASSERT_GE(states.size(), 3u);
    EXPECT_TRUE(logged);
    bool had_target = false;
    for (const json& s : states)
        had_target = had_target || (!s["move"].is_null() && s["move"]["by"] == "page");
    EXPECT_TRUE(had_target);
    EXPECT_TRUE(states.back()["move"].is_null());
    const auto p = w.p();
    EXPECT_NEAR(states.back()["azimuth"]["degrees"].get<double>(), p.az, 0.006);
    // One event per new state: no two in a row say the same.
    for (std::size_t i = 1; i < states.size(); ++i) {
        json a = states[i - 1], b = states[i];
        for (json* x : {&a, &b}) {
            x->erase("time");
            x->erase("position_age_seconds");
        }
        EXPECT_NE(a, b) << i;
    }
}

TEST(WebPeers, ControlsAreRefusedWithoutHttpControl) {
    WebStation w(std::vector<std::string>{});
    ASSERT_NE(w.http_port, 0) << w.st.log();
    const auto before = w.p();
    const HttpAnswer a =
        http(w.http_port, "POST", "/api/move", w.host() + "Content-Type: application/json\r\n",
             R"({"azimuth":190,"elevation":35})");
    EXPECT_EQ(a.status, 403);
    EXPECT_TRUE(json::parse(a.body).contains("error"));
    EXPECT_FALSE(json::parse(w.get("/api/state").body)["control"].get<bool>());
    sleep_ms(500);
    EXPECT_NEAR(w.p().az, before.az, 0.01);
}

// Each request that must be refused, and the rotator port answering p at once after each.
TEST(WebPeers, RefusesWhatABrowserCouldBeTrickedIntoAndOversizedRequests) {
    WebStation w;
    ASSERT_NE(w.http_port, 0) << w.st.log();
    const std::string json_type = "Content-Type: application/json\r\n";
    const std::string move = R"({"azimuth":190,"elevation":35})";
    struct Case {
        const char* what;
        std::string method, path, headers, body;
        int status;
    } cases[] = {
        {"a rebound name in Host", "GET", "/api/state", "Host: attacker.example:8073\r\n", "", 421},
        {"no Host at all", "GET", "/api/state", "", "", 421},
        {"a cross-site Origin", "POST", "/api/move",
         w.host() + w.auth() + json_type + "Origin: http://attacker.example\r\n", move, 403},
        {"no token", "POST", "/api/move", w.host() + json_type, move, 401},
        {"a wrong token", "POST", "/api/move",
         w.host() + json_type + "Authorization: Bearer " + std::string(w.token.size(), 'x') +
             "\r\n",
         move, 401},
        {"a form's content type", "POST", "/api/move",
         w.host() + w.auth() + "Content-Type: application/x-www-form-urlencoded\r\n", move, 415},
        {"text/plain", "POST", "/api/stop", w.host() + w.auth() + "Content-Type: text/plain\r\n",
         "{}", 415},
        {"a header too large", "GET", "/api/state",
         w.host() + "X-Filler: " + std::string(20000, 'a') + "\r\n", "", 431},
        {"a body too large", "POST", "/api/move", w.host() + w.auth() + json_type,
         std::string(100000, ' '), 413},
        {"a body that is no JSON", "POST", "/api/move", w.host() + w.auth() + json_type, "{", 400},
        {"another method", "PUT", "/api/state", w.host(), "", 405},
        {"no such page", "GET", "/etc/passwd", w.host(), "", 404},
    };
    for (const Case& c : cases) {
        const HttpAnswer a = http(w.http_port, c.method, c.path, c.headers, c.body);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.head;
        EXPECT_EQ(a.header("Access-Control-Allow-Origin"), "") << c.what;
        EXPECT_LT(w.p().ms, p_prompt_ms) << c.what;
    }
    EXPECT_TRUE(json::parse(w.get("/api/state").body)["move"].is_null());  // nothing moved
    // A flood of controls: past 10 in a second they get 429, and a Stop still passes.
    int too_many = 0;
    for (int i = 0; i < 25; ++i) too_many += w.control("park", "{}").status == 429;
    EXPECT_GE(too_many, 5);
    EXPECT_EQ(w.control("stop", "{}").status, 200);
}

// The other controls, each through the dish's own command.
TEST(WebPeers, JogResetAndParkActAsTheRotatorCommandsDo) {
    WebStation w;
    ASSERT_NE(w.http_port, 0) << w.st.log();
    const auto before = w.p();
    ASSERT_EQ(w.control("jog", R"({"axis":"azimuth","direction":"+"})").status, 200);
    WebStation::P moved = before;
    for (int i = 0; i < 40 && moved.az < before.az + 0.05; ++i, sleep_ms(100)) moved = w.p();
    ASSERT_EQ(w.control("stop", "{}").status, 200);
    sleep_ms(500);
    EXPECT_GT(w.p().az, before.az + 0.05) << w.st.log();  // clockwise
    EXPECT_EQ(json::parse(w.get("/api/state").body)["moved_by"], "page");
    EXPECT_EQ(w.control("jog", R"({"axis":"azimuth","direction":"up"})").status, 400);
    EXPECT_EQ(w.control("reset", R"({"axis":"elevation"})").status, 200);
    EXPECT_EQ(w.control("reset", R"({})").status, 400);
    const HttpAnswer park = w.control("park", "{}");  // the test's site file has none
    EXPECT_EQ(park.status, 404);
    EXPECT_NE(park.body.find("park"), std::string::npos);
    EXPECT_EQ(w.control("move", R"({"longitude":"170E"})").status, 400);  // below the horizon
    EXPECT_EQ(w.control("nothing", "{}").status, 404);
}

// The daemon's descriptors, counted in /proc.
int open_descriptors(pid_t pid) {
    int n = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

// Past the soft limit a request gets 503; past the hard one a connection waits in the
// system's queue, holding none of the daemon's descriptors, until another closes.
TEST(WebPeers, AThousandConnectionsAreHeldOffWhileTheRotatorPortAnswers) {
    WebStation w;
    ASSERT_NE(w.http_port, 0) << w.st.log();
    const int before = open_descriptors(w.st.daemon->pid());
    std::vector<std::unique_ptr<LoopbackClient>> crowd;
    for (int i = 0; i < 1000; ++i) {
        crowd.push_back(std::make_unique<LoopbackClient>(w.http_port));
        if (i % 100 == 99) {
            EXPECT_LT(w.p().ms, p_prompt_ms) << i + 1 << " connections";
        }
    }
    EXPECT_LE(open_descriptors(w.st.daemon->pid()), before + 96 + 2);
    // One of the first hundred, which the daemon has taken: its request is turned away.
    crowd[70]->send("GET /api/state HTTP/1.1\r\n" + w.host() + "\r\n");
    const HttpAnswer busy = web_testing::parse_answer(crowd[70]->read_until("}"));
    EXPECT_EQ(busy.status, 503) << busy.head;
    const HttpAnswer more = http(w.http_port, "GET", "/api/state", w.host(), {}, 1000);
    EXPECT_NE(more.status, 200);
    EXPECT_LT(w.p().ms, p_prompt_ms);
    crowd.clear();
    HttpAnswer after;
    for (int i = 0; i < 50 && after.status != 200; ++i) {
        sleep_ms(100);
        after = w.get("/api/state");
    }
    EXPECT_EQ(after.status, 200);
}

}  // namespace
}  // namespace rotd
