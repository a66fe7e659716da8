/*
 * Runs parse_options on argument lists in memory and checks the values it fills in, the status it
 * returns and the text on both streams. An empty status means the options were accepted, 0 that
 * the help was printed, and 2 that an argument was refused with a reason on the error stream. The
 * last test is apart from these and feeds control bytes to the event log.
 */
#include "rotd/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "rotd/event_log.h"

namespace rotd {
namespace {

struct Parsed {
    std::optional<int> status;
    Options options;
    std::string out, err;
};

// Each call starts from fresh Options and streams, so whatever the list leaves out shows its
// default and no case affects the next. The views point into string literals here and so outlive
// the call.
Parsed parse(std::vector<std::string_view> args) {
    Parsed p;
    std::ostringstream out, err;
    p.status = parse_options(args, out, err, p.options);
    p.out = out.str();
    p.err = err.str();
    return p;
}

TEST(Options, DefaultsAndEachOption) {
    const Parsed d = parse({});
    // The check is that the optional holds no value: a status of 0, as --help gives, would fail it
    // too.
    ASSERT_FALSE(d.status) << d.err;
    EXPECT_EQ(d.options.config, "mx8kcfg.tab");
    EXPECT_EQ(d.options.site, "mx8k.site");
    EXPECT_EQ(d.options.listen.host, "127.0.0.1") << "the machine's own address unless named";
    EXPECT_EQ(d.options.listen.port, 4533);
    // Has to hold before the arrows below, since frame_port is an optional that "off" leaves
    // empty.
    ASSERT_TRUE(d.options.frame_port);
    EXPECT_EQ(d.options.frame_port->host, "127.0.0.1");
    EXPECT_EQ(d.options.frame_port->port, 4534);
    EXPECT_EQ(d.options.poll_ms, 1000);
    EXPECT_FALSE(d.options.read_only);
    EXPECT_EQ(d.options.operator_quiet_s, 10);
    EXPECT_EQ(d.options.hand_move_s, 5);

    // Mixes both spellings, "--site=b.site" and a value as its own argument. The brackets of
    // "[::1]:4600" only part address from port and are gone from host. 200, 0 and 60 are the very
    // ends of their ranges, so they must still pass.
    const Parsed all = parse({"--config", "a.tab", "--site=b.site", "--listen", "[::1]:4600",
                              "--poll-ms", "200", "--read-only", "--frame-port", "[::1]:4601",
                              "--operator-quiet", "0", "--hand-move", "60"});
    ASSERT_FALSE(all.status) << all.err;
    EXPECT_EQ(all.options.config, "a.tab");
    EXPECT_EQ(all.options.site, "b.site");
    EXPECT_EQ(all.options.listen.host, "::1");
    EXPECT_EQ(all.options.listen.port, 4600);
    ASSERT_TRUE(all.options.frame_port);
    EXPECT_EQ(all.options.frame_port->host, "::1");
    EXPECT_EQ(all.options.frame_port->port, 4601);
    EXPECT_FALSE(parse({"--frame-port", "off"}).options.frame_port);
    EXPECT_EQ(all.options.poll_ms, 200);
    EXPECT_TRUE(all.options.read_only);
    EXPECT_EQ(all.options.operator_quiet_s, 0);
    EXPECT_EQ(all.options.hand_move_s, 60);

    const Parsed track = parse({"--track", "sats.tle", "--sat", "IS-21", "--track-max-age", "7"});
    ASSERT_FALSE(track.status) << track.err;
    EXPECT_EQ(track.options.track_file, "sats.tle");
    EXPECT_EQ(track.options.track_sat, "IS-21");
    EXPECT_EQ(track.options.track_max_age_days, 7);
    // 0 can only be the default: typed after --track-max-age it is refused, as the range is 1 to
    // 365.
    EXPECT_EQ(d.options.track_max_age_days, 0);

    const Parsed help = parse({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: mx8krotd ")) << help.out;
}

TEST(Options, TheWebPage) {
    EXPECT_FALSE(parse({}).options.http);  // off unless asked for
    const struct {
        std::vector<std::string_view> args;
        std::string host;
        int port;
    } cases[] = {
        {{"--http", "8073"}, "127.0.0.1", 8073},  // loopback unless an address is named
        {{"--http", "0.0.0.0:8073"}, "0.0.0.0", 8073},
        {{"--http", "[::1]:8080"}, "::1", 8080},
        {{"--http=0"}, "127.0.0.1", 0},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        ASSERT_TRUE(p.options.http) << c.args[0] << p.err;
        EXPECT_EQ(p.options.http->host, c.host);
        EXPECT_EQ(p.options.http->port, c.port);
    }
    // The later of two --http options wins, so "off" takes back the port given before it.
    EXPECT_FALSE(parse({"--http", "8073", "--http", "off"}).options.http);
    const Parsed all = parse({"--http", "8073", "--http-control", "--http-token-file", "t",
                              "--http-host", "a.example", "--http-host", "b.example:8443"});
    EXPECT_FALSE(all.status) << all.err;
    EXPECT_TRUE(all.options.http_control);
    EXPECT_EQ(all.options.http_token_file, "t");
    // Unlike --http, a repeated --http-host adds to the list, in the order given, and a port stays
    // part of the text.
    EXPECT_EQ(all.options.http_hosts, (std::vector<std::string>{"a.example", "b.example:8443"}));
}

TEST(Options, RefusesWhatItCannotUse) {
    // Each row is a list that must be refused and a part of its message. "::1:4533" fails because
    // an IPv6 address needs brackets, and "OFF" because the word is matched in lower case. A port
    // may be at most 65535, so 70000 and 99999 are out. The pairs with --read-only are refused for
    // the combination.
    const struct {
        std::vector<std::string_view> args;
        std::string reason;
    } cases[] = {
        {{"--listen", "4533"}, "\"4533\" is not HOST:PORT (a port from 0 to 65535)"},
        {{"--listen", "::1:4533"}, "\"::1:4533\" is not HOST:PORT (a port from 0 to 65535)"},
        {{"--listen", "127.0.0.1:70000"}, "is not HOST:PORT"},
        {{"--frame-port", "4534"}, "\"4534\" is not HOST:PORT (a port from 0 to 65535) or off"},
        {{"--frame-port", "OFF"}, "\"OFF\" is not HOST:PORT"},
        {{"--poll-ms", "100"}, "--poll-ms: \"100\" is not a number from 200 to 60000"},
        {{"--operator-quiet", "-1"}, "--operator-quiet: \"-1\" is not a number from 0 to 3600"},
        {{"--hand-move", "0"}, "--hand-move: \"0\" is not a number from 1 to 60"},
        {{"--site"}, "--site needs a value"},
        {{"--sat", "IS-21"}, "--sat requires --track"},
        {{"--track", "a.tle", "--read-only"}, "--read-only excludes --track"},
        {{"--http", "80a"}, "\"80a\" is not [ADDR:]PORT (a port from 0 to 65535) or off"},
        {{"--http", "127.0.0.1:99999"}, "is not [ADDR:]PORT"},
        {{"--http", "123456"}, "is not [ADDR:]PORT"},
        {{"--http-control", "--read-only"}, "excludes"},
        {{"--track", "a.tle", "--track-max-age", "0"},
         "--track-max-age: \"0\" is not a number from 1 to 365"},
        {{"--read-only=yes"}, "--read-only takes no value"},
        {{"4533"}, "unknown argument \"4533\""},
    };
    for (const auto& c : cases) {
        // Names the row's first argument in a failure, since the rows share the same checks.
        SCOPED_TRACE(c.args[0]);
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.status, 2);
        EXPECT_NE(p.err.find(c.reason), std::string::npos) << p.err;
        EXPECT_TRUE(p.err.starts_with("mx8krotd: ")) << p.err;
    }
}

TEST(EventLog, WritesOnlyPrintableText) {
    std::ostringstream out;
    const EventLog log(out);
    // The length of 24 is needed because the text ends in a zero byte, where a plain C string
    // would stop: 12 characters up to the escape byte, 4 for it and "[2J", 2 for \x07 and \xff, 5
    // for " and ", 1 for the zero.
    log.line(std::string("client sent \x1b[2J\x07\xff and \x00", 24));
    // Bytes that are not printable come out as \x and two upper-case hex digits, so the escape
    // byte turns into "\x1B" while "[2J" stays as plain text that no terminal acts on.
    EXPECT_EQ(out.str(), "mx8krotd: client sent \\x1B[2J\\x07\\xFF and \\x00\n");
}

}  // namespace
}  // namespace rotd
