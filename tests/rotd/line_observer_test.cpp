// The observer of the controller line: a run of exchanges, the daemon's own and a frame
// client's, and what each one changes (its mask), what the state then says, and what its
// listeners are told.
#include "rotd/line_observer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/status_codes.h"

namespace rotd {
namespace {

// Both the address the replies carry and the one each observer is built for, so a reply is foreign
// only where a test changes it.
constexpr std::uint8_t address = 49;

// The status codes are ints so that a plain character and a protocol constant both fit; a blank
// means nothing to report. The elevation status and the polarizer keep the defaults of StatusReply
// unless a test sets them afterwards.
protocol::StatusReply status(const char* az, const char* el, int az_status = ' ',
                             int system = ' ') {
    protocol::StatusReply s;
    s.address = address;
    s.azimuth = az;
    s.elevation = el;
    s.az_status = static_cast<std::uint8_t>(az_status);
    s.system_status = static_cast<std::uint8_t>(system);
    return s;
}

// The raw bytes are kept in either case, but the decoded reply is filled in only when decoding
// succeeds, as it would be for an exchange on the line.
session::Result reply(char code, const protocol::Bytes& b) {
    session::Result r;
    r.outcome = session::Outcome::reply;
    r.code = code;
    r.bytes.assign(b.begin(), b.end());
    if (auto d = protocol::decode_reply(code, b)) r.reply = *d;
    return r;
}

// A nonzero stray_before says that bytes came ahead of this reply. The observer then does not
// believe it, however well formed it is.
session::Result good(const protocol::StatusReply& s, std::size_t stray_before = 0) {
    session::Result r = reply(protocol::cmd_query, protocol::encode(s));
    r.stray_before = stray_before;
    return r;
}

// A status reply whose checksum a bad line has spoilt: it still decodes, but fails its check.
session::Result spoilt(const protocol::StatusReply& s) {
    protocol::Bytes b = protocol::encode(s);
    // One flipped bit in the last byte leaves the length and the other fields intact, so the
    // checksum is the one thing that can give the reply away.
    b.back() ^= 0x01;
    return reply(protocol::cmd_query, b);
}

// Only a refusal carries bytes, because there the controller did answer; the other outcomes leave
// them empty.
session::Result failed(session::Outcome o, char code = protocol::cmd_query) {
    session::Result r;
    r.outcome = o;
    r.code = code;
    if (o == session::Outcome::refused) {
        const protocol::Bytes b = protocol::encode_refusal(address, code);
        r.bytes.assign(b.begin(), b.end());
    }
    return r;
}

// A valid reply that holds no status, for the case where a client's exchange must leave the mask
// at 0.
session::Result name_reply() {
    protocol::NameReply n;
    n.address = address;
    return reply(protocol::cmd_query_name, protocol::encode(n));
}

using namespace change;

// One observer goes through all the steps, so each expected mask is the difference from what the
// steps before left behind. Moving or inserting a step changes the masks of those after it.
TEST(LineObserver, EachExchangeSaysWhatItChanged) {
    // Each status differs from an earlier one in as little as possible: the azimuth goes from
    // 30000 to 30010 once, and the later ones stay at 30010, so a changed axis code or alarm does
    // not also set the position bit.
    const protocol::StatusReply still = status("30000", "15000");
    const protocol::StatusReply turned = status("30010", "15000");
    const protocol::StatusReply west = status("30010", "15000", protocol::status::move_west);
    const protocol::StatusReply jammed = status("30010", "15000", protocol::status::jammed);
    const protocol::StatusReply alarm =
        status("30010", "15000", ' ', protocol::status::azimuth_drive);
    const std::string catching = "bytes from before were still coming";
    struct Step {
        const char* what;
        session::Result result;
        Sender from;
        Change mask;
        bool answering;
        std::string error;  // a part of last_error; empty: it is empty
    };
    // The in_step bit marks a change either way: the first missing answer sets it on losing step,
    // the clean reply after the spoilt ones on regaining it. That reply is still not believed; the
    // next one is. It brings no axes bit, since it equals the last believed status, from before
    // the silence. change::status is written in full because plain status is the helper function
    // above.
    const Step steps[] = {
        {"the first status: everything is new", good(still), Sender::poll,
         change::status | position | axes | polarizer | system | outcome, true, ""},
        {"the same again", good(still), Sender::poll, change::status | outcome, true, ""},
        {"a count moves", good(turned), Sender::poll, change::status | position | outcome, true,
         ""},
        {"an axis moves", good(west), Sender::move, change::status | axes | outcome, true, ""},
        {"no answer: out of step", failed(session::Outcome::no_answer), Sender::poll,
         answering | outcome | error | in_step, false, "no answer"},
        {"no answer again", failed(session::Outcome::no_answer), Sender::poll, outcome, false,
         "no answer"},
        {"a spoilt reply begins a run of them", spoilt(west), Sender::poll,
         bad_reply | outcome | error, false, "checksum"},
        {"and another", spoilt(west), Sender::poll, outcome, false, "checksum"},
        {"a clean reply after them is not believed yet", good(west), Sender::poll,
         in_step | outcome | error, false, catching},
        {"the next one is", good(west), Sender::poll, change::status | answering | outcome | error,
         true, ""},
        {"bytes from before: not believed, and the controller is not to blame", good(west, 3),
         Sender::poll, in_step | outcome | error, true, catching},
        {"a whole refusal puts the line in step", failed(session::Outcome::refused), Sender::move,
         in_step | answering | outcome | error, false, "NAK"},
        {"a status after it", good(west), Sender::poll,
         change::status | answering | outcome | error, true, ""},
        {"a drive fault", good(jammed), Sender::poll, change::status | axes | faults | outcome,
         true, ""},
        {"a client's name query says nothing of the dish", name_reply(), Sender::client, 0, true,
         ""},
        {"a client's time-out only puts the line out of step",
         failed(session::Outcome::no_answer, protocol::cmd_query_name), Sender::client, in_step,
         true, ""},
        {"a client's status while out of step", good(jammed), Sender::client,
         in_step | outcome | error, true, catching},
        {"a client's status: the fault is gone, an alarm is up", good(alarm), Sender::client,
         change::status | axes | system | faults | outcome | error, true, ""},
        {"off line", failed(session::Outcome::offline), Sender::poll, answering | outcome | error,
         false, "off line"},
        {"a client's spoilt status counts as a bad reply", spoilt(alarm), Sender::client,
         bad_reply | outcome | error | in_step, false, "checksum"},
    };

    LineObserver observer(address);
    std::vector<Change> told;
    observer.subscribe([&told](const LineState&, Change m) { told.push_back(m); });
    std::vector<Change> expected_told;
    std::int64_t now = 0;
    std::uint64_t number = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        now += 1000;
        // The stamp is the exchange's number, its start and its end: the first step passes 1, 900
        // and 1000. The three differ so that a mix-up between them shows in the checks below.
        const Change m = observer.observe(step.result, step.from, {++number, now - 100, now});
        EXPECT_EQ(m, step.mask);
        // A mask of 0, as for the name query, must not reach the listeners, though the state still
        // records who the exchange was from.
        if (m != 0) expected_told.push_back(m);
        const LineState& st = observer.state();
        EXPECT_EQ(st.answering, step.answering);
        EXPECT_EQ(st.exchange_from, step.from);
        // The empty case needs its own check, because searching for an empty string succeeds in
        // any text.
        if (step.error.empty())
            EXPECT_EQ(st.last_error, "");
        else
            EXPECT_NE(st.last_error.find(step.error), std::string::npos) << st.last_error;
        // A reply that is not believed must not move these, so they are compared only on steps
        // whose mask has the status bit.
        if (m & change::status) {
            EXPECT_EQ(st.good_us, now);
            EXPECT_EQ(st.status_exchange, number);
            EXPECT_EQ(st.status_began_us, now - 100);
            EXPECT_EQ(st.status_from, step.from);
        }
    }
    EXPECT_EQ(told, expected_told) << "listeners are told of every change, and only then";
    // Two spoilt replies in a row and the client's at the end. The second of the run counts here
    // although its mask lacks the bad_reply bit, which marks only the start of a run.
    EXPECT_EQ(observer.state().bad_replies, 3u);
}

TEST(LineObserver, TheStateSaysWhatTheLastGoodStatusShowed) {
    LineObserver observer(address);
    protocol::StatusReply s =
        status("31234", "14321", protocol::status::west_limit, protocol::status::elevation_slow);
    s.el_status = protocol::status::runaway;
    s.polarizer = "42";
    s.pol_status = protocol::status::cw_jog;
    // This exchange ends at 10 and the spoilt one below at 20, so good_us staying at 10 shows that
    // the second was not taken as a status.
    observer.observe(good(s), Sender::poll, {1, 0, 10});
    // A reply that fails its check changes none of it.
    observer.observe(spoilt(status("00100", "00100")), Sender::poll, {2, 10, 20});
    const LineState& st = observer.state();
    ASSERT_TRUE(st.status);
    EXPECT_EQ(st.azimuth.count, 31234u);
    EXPECT_EQ(st.azimuth.code, protocol::status::west_limit);
    EXPECT_FALSE(st.azimuth.meaning.empty());
    EXPECT_EQ(st.elevation.count, 14321u);
    EXPECT_EQ(st.polarizer.position, 42u);
    EXPECT_FALSE(st.polarizer.meaning.empty());
    EXPECT_EQ(st.system_code, protocol::status::elevation_slow);
    EXPECT_FALSE(st.alarm.empty());
    // Each part begins with its own space, hence the leading one. The azimuth's west limit is not
    // listed: a limit is no fault.
    EXPECT_EQ(st.faults, " elevation drive fault 40 system alarm 42");
    EXPECT_EQ(st.good_us, 10);
    EXPECT_FALSE(st.answering);
}

TEST(LineObserver, RepliesThatAreNotTheControllersStatusAreNotBelieved) {
    protocol::StatusReply other = status("30000", "15000");
    // The address is changed before encoding, so the checksum is right and only the address can be
    // the reason for disbelief.
    other.address = address + 1;
    const struct {
        const char* what;
        session::Result result;
        const char* why;
    } cases[] = {
        {"another device address", good(other), "another device address"},
        {"counts that are not numbers", good(status("3O000", "15000")), "not numbers"},
        {"a spoilt checksum", spoilt(status("30000", "15000")), "checksum"},
    };
    // The second case has a letter O in place of a zero, which keeps the field at five characters.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new observer for each case: with a shared one, a second bad reply in the run would not
        // set the bad_reply bit again, and an earlier status could hide a wrongly accepted one.
        LineObserver observer(address);
        const Change m = observer.observe(c.result, Sender::poll, {1, 0, 10});
        EXPECT_FALSE(m & change::status);
        EXPECT_TRUE(m & change::bad_reply);
        EXPECT_FALSE(observer.state().status);
        EXPECT_NE(observer.state().last_error.find(c.why), std::string::npos)
            << observer.state().last_error;
    }
}

TEST(LineObserver, AClientsCommandForTheAxesIsToldBeforeItGoesOut) {
    LineObserver observer(address);
    std::vector<std::string> told;
    // The text is read from the state inside the callback, so the test passes only if the state is
    // filled in before the listeners are called.
    observer.subscribe([&told](const LineState& st, Change m) {
        if (m & change::client_command)
            told.push_back(st.client_command + (st.client_stops ? " (stop)" : ""));
    });
    // The method returns its mask as observe does; the name on the right is the change bit, not
    // the method.
    EXPECT_EQ(observer.client_command("frame client a sent Jog", false, 5), client_command);
    observer.client_command("frame client b sent Stop", true, 7);
    EXPECT_EQ(told, (std::vector<std::string>{"frame client a sent Jog",
                                              "frame client b sent Stop (stop)"}));
    // The time belongs to the latest command, so the 7 of the stop has replaced the 5 of the jog.
    EXPECT_EQ(observer.state().client_command_us, 7);
}

}  // namespace
}  // namespace rotd
