// The parts of the web side on their own: the orbital longitudes and the site file's new
// lines, the request guard, the token file, the sky, and the moves as the metrics count them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "host/testing/temp_dir.h"
#include "pointing/site_file.h"
#include "rotd/web/metrics.h"
#include "rotd/web/request_guard.h"
#include "rotd/web/sky.h"
#include "rotd/web/token_file.h"
#include "tests/rotd/dish_fixture.h"

namespace rotd::web {
namespace {

// A letter gives the side and west comes out negative; a bare number carries its own sign, and a
// sign together with a letter is refused. 180 is still within range and 181 is not. A decimal
// comma is read as a point, and the e in "1e2" is an exponent, not east. The values are compared
// exactly, with no tolerance.
TEST(OrbitalLongitude, ReadsTheOperatorsForms) {
    struct Case {
        const char* text;
        std::optional<double> want;
    } cases[] = {
        {"19.2E", 19.2},     {"19.2e", 19.2},       {"30W", -30.0},   {"30 W", -30.0},
        {"-30", -30.0},      {"19.2", 19.2},        {"180W", -180.0}, {"181E", std::nullopt},
        {"E", std::nullopt}, {"-5W", std::nullopt}, {"12,5E", 12.5},  {"abc", std::nullopt},
        {"", std::nullopt},  {"1e2", 100.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointing::parse_orbital_longitude(c.text), c.want) << c.text;
}

// The added lines follow a whole site file in the form the program writes, so what a test sees
// comes from those lines.
std::string site_text(const std::string& more) {
    return pointing::format_site_file(testing::sim_site(), "t") + more;
}

TEST(SiteFile, TakesSatellitesAndABeamWidthAndWritesThemBack) {
    pointing::SiteFileError e;
    const auto v = pointing::parse_site_file(
        site_text("satellite = ASTRA 1, 19.2E\nsatellite = TELSTAR 11, 15W\nbeam_width = 1.5\n"),
        e);
    ASSERT_TRUE(v) << e.reason;
    ASSERT_EQ(v->satellites.size(), 2u);
    EXPECT_EQ(v->satellites[0].name, "ASTRA 1");
    EXPECT_DOUBLE_EQ(v->satellites[1].longitude, -15.0);
    EXPECT_EQ(v->beam_width, 1.5);
    // Writing and reading again must lose nothing, names with a space included.
    const auto again = pointing::parse_site_file(pointing::format_site_file(*v, "t"), e);
    ASSERT_TRUE(again) << e.reason;
    EXPECT_EQ(again->satellites.size(), 2u);
    EXPECT_EQ(again->satellites[1].name, "TELSTAR 11");
    EXPECT_EQ(again->beam_width, 1.5);
}

// Each entry breaks one rule: no longitude, no name, a longitude out of range, a beam width too
// small or too large, and a key given twice. The error is new for each entry, so its line number
// comes from this parse.
TEST(SiteFile, RefusesWrongSatelliteAndBeamLines) {
    for (const char* line :
         {"satellite = ASTRA 1\n", "satellite = , 19.2E\n", "satellite = ASTRA, 200E\n",
          "beam_width = 0\n", "beam_width = 91\n", "beam_width = 1\nbeam_width = 2\n"}) {
        pointing::SiteFileError e;
        EXPECT_FALSE(pointing::parse_site_file(site_text(line), e)) << line;
        EXPECT_GT(e.line, 0) << line;
    }
}

host::HttpRequest request(std::string host, std::string origin = {}, std::string type = {},
                          std::string auth = {}) {
    host::HttpRequest r;
    r.method = "POST";
    r.host = std::move(host);
    r.origin = std::move(origin);
    r.content_type = std::move(type);
    r.authorization = std::move(auth);
    return r;
}

// The checks return a refusal or nothing, hence the "!" before each. The loopback names pass only
// with the listening port 8073. An extra name given without a port passes both bare and with 8073,
// and one given with a port passes with that port. Names are compared whole: one that merely
// begins with dish.example is refused.
TEST(RequestGuard, AcceptsOnlyItsOwnNamesInHostAndOrigin) {
    const RequestGuard g({"127.0.0.1", 8073}, {"dish.example", "proxy.example:8443"});
    struct Case {
        const char* host;
        bool ok;
    } hosts[] = {
        {"127.0.0.1:8073", true},
        {"localhost:8073", true},
        {"LOCALHOST:8073", true},
        {"[::1]:8073", true},
        {"dish.example", true},
        {"dish.example:8073", true},
        {"proxy.example:8443", true},
        {"127.0.0.1:8074", false},
        {"attacker.example:8073", false},
        {"", false},
        {"127.0.0.1", false},
        {"dish.example.attacker:8073", false},
    };
    for (const Case& c : hosts) EXPECT_EQ(!g.check_host(request(c.host)), c.ok) << c.host;
    struct OriginCase {
        const char* origin;
        bool ok;
    } origins[] = {
        {"", true},  // a script's, not a browser's
        {"http://127.0.0.1:8073", true},
        {"https://proxy.example:8443", true},
        {"http://attacker.example", false},
        {"null", false},
        {"http://127.0.0.1:8074", false},
        {"http://127.0.0.1:8073.attacker.example", false},
    };
    // Host is a good one in each case, so only Origin decides. Both http and https pass, but name
    // and port must match as they do for Host.
    for (const OriginCase& c : origins)
        EXPECT_EQ(!g.check_origin(request("127.0.0.1:8073", c.origin)), c.ok) << c.origin;
}

// Each refusal has its own status: 403 when controls are off, 415 for a type other than JSON, 401
// for the token. Parameters after the type, such as a charset, do not matter. The three named
// types that get 415 are those a browser sends to another site without asking it first. The token
// must match in full, letter case and length included, and follow "Bearer ".
TEST(RequestGuard, AControlNeedsControlsOnJsonAndTheToken) {
    const std::string token = "0123456789abcdef";
    struct Case {
        bool allowed;
        const char* type;
        std::string auth;
        int status;  // 0: passes
    } cases[] = {
        {true, "application/json", "Bearer " + token, 0},
        {true, "application/json; charset=utf-8", "Bearer " + token, 0},
        {false, "application/json", "Bearer " + token, 403},
        {true, "text/plain", "Bearer " + token, 415},
        {true, "application/x-www-form-urlencoded", "Bearer " + token, 415},
        {true, "multipart/form-data", "Bearer " + token, 415},
        {true, "", "Bearer " + token, 415},
        {true, "application/json", "", 401},
        {true, "application/json", "Bearer " + token + "x", 401},
        {true, "application/json", "Bearer 0123456789abcdeF", 401},
        {true, "application/json", "Basic " + token, 401},
        {true, "application/json", token, 401},
    };
    for (const Case& c : cases) {
        const auto r =
            RequestGuard::check_control(request("h", {}, c.type, c.auth), c.allowed, token);
        EXPECT_EQ(r ? r->status : 0, c.status) << c.type << " " << c.auth;
    }
    EXPECT_TRUE(
        RequestGuard::check_control(request("h", {}, "application/json", "Bearer "), true, ""));
}

// The first call writes the file and later ones read it back. A failure gives an empty token and a
// reason in error, so a caller has to check for that before using the result.
TEST(TokenFile, IsMadeOnceWithMode0600AndRefusedWhenOthersMayReadIt) {
    host::testing::TempDir dir("mx8k-token");
    const std::string path = dir.file("mx8krotd.token");
    std::string error;
    const std::string first = load_token(path, error);
    ASSERT_EQ(first.size(), 48u) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(load_token(path, error), first);  // the same at the next start
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(load_token(path, error), "");
    EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
    // The mode is set right first, so that the refusal comes from the content and not from the
    // permissions.
    dir.write("empty", "\n");
    ::chmod(dir.file("empty").c_str(), 0600);
    EXPECT_EQ(load_token(dir.file("empty"), error), "");
    EXPECT_EQ(load_token(dir.file("no-such-dir/token"), error), "");
    EXPECT_EQ(default_token_path("/station/mx8k.site"), "/station/mx8krotd.token");
}

// The times are passed in with the lines, in microseconds. A second "move to" during a move
// changes its target but starts no new one: the first move runs from 0 to 3 s and counts once, for
// 3 s. A refused move starts nothing, and a stop with no move under way ends nothing. That leaves
// four moves of 3, 1, 20 and 450 s, one for each way to end.
TEST(MoveCounts, CountsMovesByHowTheLogSaysTheyEnded) {
    MoveCounts m;
    const std::int64_t s = host::us_per_s;
    m.log_line("move to azimuth 190.00, elevation 35.00 (counts 37249, 21823)", 0);
    m.log_line("move to azimuth 191.00, elevation 35.00 (counts 37300, 21823)", s);  // a new target
    m.log_line("move done: azimuth 191.00, elevation 35.00", 3 * s);
    m.log_line("move to azimuth 10.00, elevation 35.00 refused: beyond the limits", 4 * s);
    m.log_line("stop", 5 * s);  // no move under way
    m.log_line("move to azimuth 200.00, elevation 30.00 (counts 1, 2)", 10 * s);
    m.log_line("move cancelled: a frame client's jog", 11 * s);
    m.log_line("move to azimuth 200.00, elevation 30.00 (counts 1, 2)", 20 * s);
    m.log_line("stop", 40 * s);
    m.log_line("move to azimuth 200.00, elevation 30.00 (counts 1, 2)", 50 * s);
    m.log_line("move ended: the controller does not answer", 500 * s);
    EXPECT_EQ(m.started(), 4u);
    EXPECT_EQ(m.ended(), (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(m.durations(), 4u);
    EXPECT_DOUBLE_EQ(m.duration_sum_s(), 3 + 1 + 20 + 450);
    // le 1: the 1 s one; le 5: and the 3 s one; le 30: and the 20 s one; 450 s in none.
    EXPECT_EQ(m.bucket_counts()[0], 1u);
    // The buckets are cumulative, as Prometheus wants them: each also counts the shorter moves, so
    // the numbers go 1, 2, 3 and stay at 3, while durations() has all 4.
    EXPECT_EQ(m.bucket_counts()[2], 2u);
    EXPECT_EQ(m.bucket_counts()[5], 3u);
    EXPECT_EQ(m.bucket_counts()[8], 3u);
}

// Builds a status in the controller's form: the name is filled with spaces to 10 characters, so it
// must not be longer than that, and the number is text such as " 3". A satellite field of a plain
// space means that the dish is on the satellite.
protocol::StatusReply on_satellite(const std::string& name, const char* number) {
    protocol::StatusReply s;
    s.name = name + std::string(10 - name.size(), ' ');
    s.satellite = ' ';
    s.satellite_number = number;
    return s;
}

TEST(Sky, DrawsTheReachTheVisibleArcAndTheSatellitesWhereTheyWereSeen) {
    host::testing::TempDir dir("mx8k-sky");
    const pointing::SiteModel site = testing::build_site(testing::sim_site());
    const std::vector<pointing::NamedSatellite> named{{"ASTRA 1", 19.2}, {"HOTBIRD", 13.0}};
    {
        // This Sky lives only in the inner block, so that the later one can know the sighting from
        // the file alone.
        Sky sky(site, "t", named, 1.2, dir.file("seen"));
        const auto j = sky.json();
        // The outline of the reach is closed: its last point repeats the first.
        EXPECT_EQ(j["reach"].front(), j["reach"].back());
        for (const auto& p : j["reach"]) {
            const double az = p[0].get<double>();  // rounded to 0.01
            EXPECT_TRUE(site.azimuth_range().contains(az) ||
                        std::fabs(az - site.azimuth_range().min) < 0.01 ||
                        std::fabs(az - site.azimuth_range().max) < 0.01)
                << p;
            EXPECT_GE(p[1].get<double>(), site.elevation_range().min);
        }
        ASSERT_GT(j["arc"].size(), 300u);
        for (const auto& p : j["arc"]) EXPECT_GE(p["elevation"].get<double>(), 0.0);
        // The arc at a sighting's longitude is where the site model puts that sighting.
        const auto astra = sky.geostationary(19.2);
        ASSERT_TRUE(astra);
        EXPECT_NEAR(astra->azimuth, site.sighting_direction(0).azimuth, 1e-9);
        EXPECT_NEAR(astra->elevation, site.sighting_direction(0).elevation, 1e-9);
        EXPECT_FALSE(sky.geostationary(170.0));  // below this site's horizon
        EXPECT_EQ(j["beam_width_degrees"], 1.2);
        // Seen on ASTRA 1 elsewhere than the site file's longitude says: seen wins.
        EXPECT_TRUE(sky.observe(on_satellite("ASTRA 1", " 3"), {170.5, 30.25}));
        EXPECT_FALSE(sky.observe(on_satellite("ASTRA 1", " 3"), {170.5, 30.25}));  // no news
        protocol::StatusReply near = on_satellite("HOTBIRD", " 4");
        // The space is 0x20 and bit 0 marks "near", which makes 0x21. Such a status must not place
        // the satellite, and so HOTBIRD still has its place from the site file at the end.
        near.satellite = ' ' | 1;  // near, not on
        EXPECT_FALSE(sky.observe(near, {1, 2}));
        // The status gave the number as " 3"; the lookup takes it as the integer 3.
        EXPECT_TRUE(sky.satellite(3));
        EXPECT_NEAR(sky.satellite(3)->azimuth, 170.5, 1e-9);
    }
    // No beam width is given this time, which has to show as null in the JSON.
    Sky again(site, "t", named, std::nullopt, dir.file("seen"));  // remembered in the file
    const auto sats = again.json()["satellites"];
    ASSERT_EQ(sats.size(), 2u);
    EXPECT_EQ(sats[0]["name"], "ASTRA 1");
    EXPECT_EQ(sats[0]["number"], 3);
    EXPECT_EQ(sats[0]["source"], "seen");
    EXPECT_EQ(sats[0]["azimuth"], 170.5);
    EXPECT_EQ(sats[1]["name"], "HOTBIRD");
    EXPECT_EQ(sats[1]["source"], "site");
    EXPECT_TRUE(again.json()["beam_width_degrees"].is_null());
}

}  // namespace
}  // namespace rotd::web
