// Network serial ports against a scripted server on a loopback port: raw TCP, the RFC 2217
// negotiation with the answers real servers give and the ones they do not give on demand,
// the faults, and the time-outs on a fake clock.
#include "host/net/net_serial_port.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/net/port_by_name.h"
#include "host/testing/loopback_client.h"
#include "host/testing/stepping_pump.h"
#include "support/scripted_server.h"

namespace host {
namespace {

using net_testing::Bytes;
using net_testing::bytes_of;
using net_testing::ComPortScript;
using net_testing::ScriptedServer;
using net_testing::TelnetUnit;

// The limit on a wait, in microseconds: an event that does not come fails the test after 5 s
// instead of hanging it.
constexpr std::int64_t patience_us = 5 * us_per_s;

// What a port tells its note sink, a line each: "WHAT detail".
struct Notes {
    std::vector<std::string> lines;
    void attach(SerialPort& p) {
        p.set_note_sink([this](std::string_view what, std::string_view detail) {
            lines.push_back(std::string(what) + " " + std::string(detail));
        });
    }
    bool has(const std::string& start) const {
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
};

// Runs the port and the scripted server on one pump in one thread, with real sockets and the real
// clock. Neither side moves unless the pump runs, which happens inside open(), until() and
// sleep_until(). The member order matters: the registration is declared after the pump, so it is
// destroyed first.
class NetPort : public ::testing::Test {
  protected:
    // Opening runs the pump, so the server can answer the negotiation while this call waits. The
    // error is cleared first, so that what a test reads afterwards belongs to this attempt. A port
    // that opened takes the place of the one registered before it; on failure the result is null
    // and port_error has the reason.
    std::unique_ptr<SerialPort> open(const std::string& name, int baud = 2400) {
        port_error = SerialError{};
        auto p = open_port_named(name, baud, 255, pump, port_error);
        if (p) reg.emplace(pump, *p);
        return p;
    }
    // Waits (bounded) until done() holds.
    bool until(const std::function<bool()>& done) {
        return pump.wait_until(done, clock.now_us() + patience_us);
    }
    // Takes what is waiting now without running the pump. The buffer is cut to the count read()
    // returns, so an idle port gives an empty result.
    Bytes read_all(SerialPort& p) {
        Bytes b(p.bytes_waiting());
        b.resize(p.read(b));
        return b;
    }
    // The port's bytes once n have come.
    Bytes read_n(SerialPort& p, std::size_t n) {
        // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
        // After a time-out the bytes that did come are returned, and the caller's comparison shows
        // them. More than n may come back.
        EXPECT_TRUE(until([&] { return p.bytes_waiting() >= n; })) << p.bytes_waiting();
        return read_all(p);
    }
    void close(std::unique_ptr<SerialPort>& p) {
        // The registration goes before the port, so the pump is not left with a source that no
        // longer exists.
        reg.reset();
        p.reset();
    }

    SteadyClock clock;
    PollPump pump{clock};
    ScriptedServer server{pump};
    SerialError port_error;
    std::optional<SourceRegistration> reg;
};

// On a raw port 0xFF has no meaning of its own, though it is IAC, the byte that starts a command
// in Telnet.
TEST_F(NetPort, RawTcpCarriesTheBytesAsTheyAreTelnetCommandsIncluded) {
    ASSERT_TRUE(server.listening());
    auto p = open(server.url("tcp"));
    ASSERT_TRUE(p) << port_error.describe();
    ASSERT_TRUE(until([&] { return server.client_connected(); }));

    const Bytes frame = {0x02, 0x31, 0xFF, 0x03, 0x0D};
    EXPECT_FALSE(p->write(frame));
    // Stopping at the frame's length still catches a doubled 0xFF: the first five bytes would then
    // be 02 31 FF FF 03, which is not the frame.
    ASSERT_TRUE(until([&] { return server.received().size() >= frame.size(); }));
    EXPECT_EQ(server.received(), frame) << "no IAC doubling, no CR NUL";

    // As Telnet this would begin with IAC WILL 44 and lose the NUL after the CR. Here all six
    // bytes must arrive, each with its top bit cleared: FF becomes 7F and FB becomes 7B.
    const Bytes from_server = {0xFF, 0xFB, 0x2C, 0x41, 0x0D, 0x00};
    server.send(from_server);
    EXPECT_EQ(read_n(*p, 6), (Bytes{0x7F, 0x7B, 0x2C, 0x41, 0x0D, 0x00})) << "7 bits each";
}

TEST_F(NetPort, Rfc2217SetsTheWholeLineAndGoesOnWithoutTheAnswersSomeServersNeverGive) {
    ComPortScript script(server);  // answers the five settings only: no PURGE, DTR or RTS
    auto p = open(server.url("rfc2217"), 2400);
    ASSERT_TRUE(p) << port_error.describe();

    using Setting = std::pair<std::uint8_t, Bytes>;
    // The order is part of the check, and so is the absence of further settings. The rate is sent
    // as four bytes, high byte first: 0x00000960 is 2400. The mask 0x1E is 0x02 + 0x04 + 0x08 +
    // 0x10, the four error bits that a later test reports one by one.
    EXPECT_EQ(script.settings(),
              (std::vector<Setting>{{1, {0x00, 0x00, 0x09, 0x60}},
                                    {2, {7}},
                                    {3, {3}},  // even
                                    {4, {1}},
                                    {5, {1}},      // no flow control
                                    {10, {0x1E}},  // overrun parity framing break
                                    {5, {8}},      // DTR on
                                    {5, {11}},     // RTS on
                                    {12, {3}}}));  // purge both
    // The offer first, and BINARY taken both ways.
    const auto units = net_testing::telnet_units(server.received());
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units[0].kind, TelnetUnit::verb);
    // In Telnet 251 is WILL and 253 is DO, and option 44 is COM-PORT-OPTION.
    EXPECT_EQ(units[0].code, 251);
    EXPECT_EQ(units[0].option, 44);
    // Searches all units, since the place of the BINARY answers among the settings is not fixed by
    // this test.
    auto answered = [&](std::uint8_t verb, std::uint8_t option) {
        for (const auto& u : units)
            if (u.kind == TelnetUnit::verb && u.code == verb && u.option == option) return true;
        return false;
    };
    EXPECT_TRUE(answered(251, 0)) << "WILL BINARY";
    EXPECT_TRUE(answered(253, 0)) << "DO BINARY";

    // IAC doubled both ways; a 0xFF from the line is one byte of 7 bits.
    EXPECT_FALSE(p->write(Bytes{0x02, 0xFF, 0x0D, 0x03}));
    ASSERT_TRUE(until([&] { return script.data().size() >= 4; }));
    // On the wire the frame is 02 FF FF 0D 03; the script counts the pair as one byte. Outside
    // binary mode Telnet would want a NUL after the CR.
    EXPECT_EQ(script.data(), (Bytes{0x02, 0xFF, 0x0D, 0x03})) << "in binary mode: no CR NUL";
    script.send_data({0x02, 0xFF, 0x41, 0xFF, 0x03});
    EXPECT_EQ(read_n(*p, 5), (Bytes{0x02, 0x7F, 0x41, 0x7F, 0x03}));
}

// Each row has the server confirm one setting with another value, and the opening must then fail,
// as a line with the wrong rate or parity would only give garbage. The first answer, 0x2580, is
// 9600.
TEST_F(NetPort, AServerThatSetsAnotherLineIsReportedNotIgnored) {
    struct Case {
        std::uint8_t command;
        Bytes answer;
        std::string why;
    };
    ComPortScript script(server);
    for (const Case& c : std::vector<Case>{
             {1, {0x00, 0x00, 0x25, 0x80}, "the server set 9600 bit/s, not 2400"},
             {2, {8}, "the server set 8 data bits, not 7"},
             {3, {2}, "the server set parity odd, not even"},
             {3, {1}, "the server set parity none, not even"},
             {4, {2}, "the server set 2 stop bits, not 1"},
             {5, {3}, "the server set flow control hardware, not none"},
         }) {
        // Replaces the whole map, so the wrong answer of the row before is gone and a single
        // setting is off at a time.
        script.answer_with = {{c.command, c.answer}};
        auto p = open(server.url("rfc2217"), 2400);
        EXPECT_FALSE(p) << c.why;
        EXPECT_EQ(port_error.fault, SerialFault::bad_setting) << c.why;
        EXPECT_NE(port_error.describe().find(c.why), std::string::npos) << port_error.describe();
    }
}

// change_rate() has a result in two layers: an empty optional would mean that the port has to be
// opened again, and the error inside it tells whether the change worked.
TEST_F(NetPort, ANewRateIsSetOnTheOpenConnectionAndChecked) {
    ComPortScript script(server);
    auto p = open(server.url("rfc2217"), 9600);
    ASSERT_TRUE(p) << port_error.describe();
    const auto changed = p->change_rate(1200);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(*changed) << changed->describe();
    // 0x04B0 is 1200. As it is the last setting the server got, the change did not send the whole
    // line again.
    EXPECT_EQ(script.settings().back(), (std::pair<std::uint8_t, Bytes>{1, {0, 0, 0x04, 0xB0}}));

    // From here the server confirms 1200 whatever is asked, so a request for 4800 must come back
    // as a fault.
    script.answer_with = {{1, {0, 0, 0x04, 0xB0}}};  // stays at 1200
    const auto refused = p->change_rate(4800);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->fault, SerialFault::bad_setting);
    EXPECT_NE(refused->describe().find("the server set 1200 bit/s, not 4800"), std::string::npos);
    EXPECT_EQ(server.clients(), 1) << "never a second connection";

    // A raw port's line is the server's: nothing to ask.
    auto raw = open(server.url("tcp"), 9600);
    // open() has registered this port in place of the first one, so the pump now serves the raw
    // port.
    ASSERT_TRUE(raw);
    const std::size_t sent = server.received().size();
    const auto unchanged = raw->change_rate(2400);
    ASSERT_TRUE(unchanged) << "a network port does not need opening again";
    EXPECT_FALSE(*unchanged) << unchanged->describe();
    // Runs the pump for 50 ms, so that a byte sent by mistake would have reached the server before
    // the counts are compared.
    pump.sleep_until(clock.now_us() + 50 * us_per_ms);
    EXPECT_EQ(server.received().size(), sent);
}

// A refusal of the option does not fail the opening: the port goes on without control of the line,
// and the note is how the user learns that the rate was not set.
TEST_F(NetPort, AServerThatRefusesComPortIsUsedRawAndTheTraceSaysSo) {
    ComPortScript script(server);
    script.refuse_com_port = true;
    auto p = open(server.url("rfc2217"), 2400);
    ASSERT_TRUE(p) << port_error.describe();
    Notes notes;
    notes.attach(*p);
    // The cast is not checked at run time; it relies on rfc2217 names being opened as a
    // NetSerialPort.
    EXPECT_TRUE(static_cast<NetSerialPort&>(*p).raw());
    EXPECT_TRUE(notes.has("RAW the server refuses COM-PORT-OPTION"));
    EXPECT_TRUE(script.settings().empty()) << "no line settings to a server that refused them";
    // Still a Telnet stream: IAC doubled.
    EXPECT_FALSE(p->write(Bytes{0x02, 0xFF, 0x03}));
    // Sent as 02 FF FF 03. A single FF would make the server read FF 03 as a Telnet command and
    // lose both bytes.
    ASSERT_TRUE(until([&] { return script.data().size() >= 3; }));
    EXPECT_EQ(script.data(), (Bytes{0x02, 0xFF, 0x03}));
}

// A read may end anywhere, so the decoder has to keep its state between reads, both in the answers
// to the opening and in notifications that come later.
TEST_F(NetPort, SubnegotiationsSplitOverTwoReadsAndLineStateNotifications) {
    ComPortScript script(server);
    script.split_answers = true;
    auto p = open(server.url("rfc2217"), 9600);
    ASSERT_TRUE(p) << port_error.describe();

    struct Case {
        std::uint8_t bits;
        bool overrun, parity, framing, brk;
    };
    for (const Case& c : std::vector<Case>{{0x02, true, false, false, false},
                                           {0x04, false, true, false, false},
                                           {0x08, false, false, true, false},
                                           {0x10, false, false, false, true},
                                           {0x1E, true, true, true, true}}) {
        // The notification split too, with data around it.
        const Bytes note = {0xFF, 0xFA, 0x2C, 106, c.bits, 0xFF, 0xF0, 0x41};
        server.send(std::span(note).first(4));
        server.send_later(Bytes(note.begin() + 4, note.end()), 20 * us_per_ms);
        // The 0x41 comes after the notification in the stream, so once it is read the line status
        // is known to be up to date.
        EXPECT_EQ(read_n(*p, 1), Bytes{0x41});
        // Taking the status also clears it: the row for 0x04 would otherwise still show the
        // overrun of the row for 0x02.
        const LineStatus s = p->take_line_status();
        EXPECT_EQ(s.overrun, c.overrun) << int(c.bits);
        EXPECT_EQ(s.parity, c.parity) << int(c.bits);
        EXPECT_EQ(s.framing, c.framing) << int(c.bits);
        EXPECT_EQ(s.brk, c.brk) << int(c.bits);
    }
    // "Data ready" and the transmitter bits are no receive errors.
    script.notify(106, {0x61});
    script.send_data({0x42});
    EXPECT_EQ(read_n(*p, 1), Bytes{0x42});
    EXPECT_FALSE(p->take_line_status().any());
}

// write() reports success while the server has suspended the flow; the port keeps the bytes and
// sends them in order after the resume.
TEST_F(NetPort, FlowControlSuspendHoldsTheProgramsBytesUntilResume) {
    ComPortScript script(server);
    auto p = open(server.url("rfc2217"), 9600);
    ASSERT_TRUE(p) << port_error.describe();
    script.notify(108, {});  // suspend
    // The data byte is a marker behind the notification. Without it the write below could come
    // before the port had seen the suspension, and the bytes would rightly go out.
    script.send_data({0x41});
    EXPECT_EQ(read_n(*p, 1), Bytes{0x41});  // the suspension has been read
    EXPECT_FALSE(p->write(Bytes{0x02, 0x31, 0x03}));
    // Time for bytes that were wrongly sent to arrive; an immediate look would find nothing in
    // either case.
    pump.sleep_until(clock.now_us() + 100 * us_per_ms);
    EXPECT_TRUE(script.data().empty());
    script.notify(109, {});  // resume
    ASSERT_TRUE(until([&] { return script.data().size() >= 3; }));
    EXPECT_EQ(script.data(), (Bytes{0x02, 0x31, 0x03}));
}

// ser2net's words for a port it cannot give, then the connection closed.
TEST_F(NetPort, AServersRefusalTextIsTheFaultItNamesAndRawBytesForWhoReadsThem) {
    struct Case {
        std::string text;
        SerialFault fault;
    };
    ComPortScript script(server);
    // The server speaks and hangs up before any negotiation, so the text is all the port has to
    // tell one fault from another.
    script.close_after_greeting = true;
    for (const Case& c :
         {Case{"Port already in use\r\n", SerialFault::busy},
          Case{"Device open failure: Value or file not found\r\n", SerialFault::no_device}}) {
        // Cuts off the CR LF, as the message quotes the words without their line end.
        const std::string words = c.text.substr(0, c.text.size() - 2);
        script.greeting = bytes_of(c.text);
        // rfc2217: the opening fails with the server's words.
        EXPECT_FALSE(open(server.url("rfc2217")));
        EXPECT_EQ(port_error.fault, c.fault) << port_error.describe();
        EXPECT_NE(port_error.describe().find("the server says \"" + words + "\""),
                  std::string::npos)
            << port_error.describe();

        // tcp: the connection is made; the text arrives as bytes, the close as that fault.
        auto p = open(server.url("tcp"));
        ASSERT_TRUE(p) << port_error.describe();
        // The fault shows when the close is seen. The bytes received before it must still be
        // readable afterwards, or the program would lose the server's explanation.
        ASSERT_TRUE(until([&] { return p->has_error(); }));
        const Bytes got = read_all(*p);
        EXPECT_EQ(std::string(got.begin(), got.end()), c.text);
        const SerialError e = p->take_error();
        EXPECT_EQ(e.fault, c.fault);
        EXPECT_NE(e.describe().find(words), std::string::npos) << e.describe();
        // take_error() has already handed the fault out, yet the port remembers it: a write must
        // not seem to succeed on a closed connection.
        EXPECT_EQ(p->write(Bytes{0x02}).fault, c.fault) << "and every write after it";
        close(p);
    }
}

TEST_F(NetPort, AConnectionThatDropsIsAHangUpWithTheReason) {
    ComPortScript script(server);
    auto p = open(server.url("rfc2217"));
    ASSERT_TRUE(p) << port_error.describe();
    Notes notes;
    // The sink is attached after the opening and still gets the notes from it, CONNECT included,
    // so the port holds them until there is someone to tell.
    notes.attach(*p);
    EXPECT_TRUE(notes.has("CONNECT " + server.url("rfc2217") + " at 2400 bit/s"));
    EXPECT_TRUE(notes.has("CONNECTED 127.0.0.1:"));
    // The offer, IAC WILL 44: 0x2C is 44.
    EXPECT_TRUE(notes.has("TELNET> FF FB 2C"));
    // The server's answer carries the command's number plus 100: 0x65 is 101, the reply to command
    // 1, followed by 0x0960, the 2400 it confirms.
    EXPECT_TRUE(notes.has("TELNET< FF FA 2C 65 00 00 09 60 FF F0"));

    server.close_client();
    ASSERT_TRUE(until([&] { return p->has_error(); }));
    const SerialError e = p->take_error();
    EXPECT_EQ(e.fault, SerialFault::hang_up);
    EXPECT_NE(e.describe().find("the server closed the connection"), std::string::npos);
    EXPECT_TRUE(notes.has("DISCONNECT " + server.url("rfc2217") + " hung up"));
    // poll() skips a negative descriptor. A closed connection would otherwise be reported as
    // readable again and again, and the pump would spin.
    EXPECT_EQ(p->poll_fd(), -1) << "nothing more to wait for";
    EXPECT_EQ(p->write(Bytes{0x02}).fault, SerialFault::hang_up);
}

// The system's own error must come through, both as a number and in the text, with the address as
// the user typed it.
TEST_F(NetPort, ARefusedConnectionIsUnreachable) {
    const testing::RefusingPort nobody;
    ASSERT_GT(nobody.port(), 0);
    const std::string name = "rfc2217://127.0.0.1:" + std::to_string(nobody.port());
    EXPECT_FALSE(open(name));
    EXPECT_EQ(port_error.fault, SerialFault::unreachable);
    EXPECT_EQ(port_error.os_errno, ECONNREFUSED);
    EXPECT_EQ(port_error.describe(), "cannot connect to " + name + ": Connection refused");
}

TEST_F(NetPort, WritingNeverBlocksOnAServerThatReadsNothing) {
    auto p = open(server.url("tcp"));
    ASSERT_TRUE(p) << port_error.describe();
    // Nothing in the loop below runs the pump, so the server has no chance to read. A write that
    // waited for room would hang here for good.
    server.on_receive = nullptr;
    // The server's socket is not read: the kernel's buffers fill, then the port's own queue.
    const Bytes chunk(4096, 0x41);
    SerialError e;
    // The loop ends at the first error; the limit of 256 MiB is for a port whose queue has no
    // bound, and the checks below then fail because there is no fault.
    std::size_t written = 0;
    while (!(e = p->write(chunk)) && written < 256u * 1024 * 1024) written += chunk.size();
    EXPECT_EQ(e.fault, SerialFault::io_error);
    EXPECT_EQ(e.os_errno, ENOBUFS);
    EXPECT_NE(e.describe().find("the server takes no more data"), std::string::npos);
}

// Bytes the socket could not take at once wait in the port, which must then have the pump
// wait for room to write: the write came from the program, not from the pump.
TEST_F(NetPort, WhatTheSocketCouldNotTakeAtOnceGoesWhenThereIsRoom) {
    auto p = open(server.url("tcp"));
    ASSERT_TRUE(p) << port_error.describe();
    ASSERT_TRUE(until([&] { return server.client_connected(); }));
    const Bytes chunk(1024, 0x41);
    std::size_t written = 0;
    // Asking for POLLOUT is the sign that some bytes did not fit and are queued. Writing goes on
    // until that happens, as the size of the kernel's buffers differs between systems.
    while (!(p->poll_events() & POLLOUT) && written < 64u * 1024 * 1024) {
        ASSERT_FALSE(p->write(chunk));
        written += chunk.size();
    }
    // Without a queue the wait below would pass and prove nothing, so this is a failure of the
    // test.
    ASSERT_TRUE(p->poll_events() & POLLOUT) << "the socket took everything: nothing shown";
    // The pump now runs and both sides move. The count must match exactly: a lost tail or a part
    // sent twice would keep it from being met.
    EXPECT_TRUE(until([&] { return server.received().size() == written; }))
        << server.received().size() << " of " << written;
}

TEST_F(NetPort, AnIpv6AddressInBrackets) {
    ScriptedServer server6(pump, AF_INET6);
    // A machine may have IPv6 switched off, which says nothing about the port, so the test is
    // skipped there.
    if (!server6.listening()) GTEST_SKIP() << "no IPv6 loopback address here";
    ComPortScript script(server6);
    auto p = open(server6.url("rfc2217"), 4800);
    ASSERT_TRUE(p) << port_error.describe();
    // 0x12C0 is 4800: the address in brackets led to this server and the negotiation began as over
    // IPv4.
    EXPECT_EQ(script.settings().front(), (std::pair<std::uint8_t, Bytes>{1, {0, 0, 0x12, 0xC0}}));
}

TEST_F(NetPort, HostNamesAreLookedUpAndAnUnknownOneIsABadName) {
    ComPortScript script(server);
    auto p = open("rfc2217://localhost:" + std::to_string(server.port()));
    ASSERT_TRUE(p) << port_error.describe();
    close(p);

    // RFC 6761 keeps .invalid from ever naming a host.
    EXPECT_FALSE(open("tcp://no-such-host.invalid:4001"));
    // Two outcomes are kept apart: a name service that says there is no such host gives bad_name,
    // while one that cannot be reached gives unreachable. On a machine without a name service the
    // first cannot be tested.
    if (port_error.fault == SerialFault::unreachable)
        GTEST_SKIP() << "the name service does not answer here: " << port_error.describe();
    EXPECT_EQ(port_error.fault, SerialFault::bad_name) << port_error.describe();
    EXPECT_NE(port_error.describe().find("no-such-host.invalid"), std::string::npos);
}

// On a fake clock: the 3 s pass at once, and the pump serves its other sources meanwhile.
class NetTimeout : public ::testing::Test {
  protected:
    // Something else the program waits for, due in the middle of the opening.
    struct Tick final : Source {
        explicit Tick(std::int64_t at) : at_us(at) {}
        std::optional<std::int64_t> due_us() const override {
            // Once served it has no due time, so the pump does not call it again.
            return served ? std::nullopt : std::optional(at_us);
        }
        void on_due(std::int64_t) override { served = true; }
        std::int64_t at_us;
        bool served = false;
    };
    std::unique_ptr<SerialPort> open(const std::string& name) {
        // The tick is registered for the length of this call only. The port is not registered
        // afterwards, since these tests expect the opening to fail.
        const SourceRegistration r(pump, tick);
        started_us = clock.now_us();
        return open_port_named(name, 9600, 255, pump, port_error);
    }

    FakeClock clock;
    testing::SteppingPump pump{clock};
    // One second in, so before the 3 s are over: it is served only if the opening runs the pump
    // instead of blocking. The clock is declared earlier because this initializer reads it.
    Tick tick{clock.now_us() + 1 * us_per_s};
    SerialError port_error;
    std::int64_t started_us = 0;
};

TEST_F(NetTimeout, AConnectionNotMadeIn3sIsUnreachable) {
    // A listener whose backlog is full: the kernel leaves new connections unanswered.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port number is left at 0, so the kernel picks a free one at bind(); getsockname() below
    // reads it back for the address to connect to.
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {  // more than the backlog takes
        // Non-blocking, because connections beyond the backlog are not completed and a blocking
        // connect() would hang the test.
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
    ::usleep(50'000);  // the fillers' handshakes are over: the backlog is full

    EXPECT_FALSE(open("tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port))));
    EXPECT_EQ(port_error.fault, SerialFault::unreachable);
    EXPECT_EQ(port_error.os_errno, ETIMEDOUT);
    // Exact equality is possible because the fake clock steps to the deadline and does not run
    // past it.
    EXPECT_EQ(clock.now_us() - started_us, net_open_timeout_us);
    EXPECT_TRUE(tick.served) << "the pump went on serving while the connection was made";
    for (int c : fillers) ::close(c);
    ::close(fd);
}

// The server accepts the connection but leaves either the offer or one setting unanswered. The
// message must say which stage failed, so that the user knows where to look.
TEST_F(NetTimeout, AServerThatDoesNotNegotiateIsGivenUpAfter3s) {
    struct Case {
        bool silent;
        std::uint8_t unanswered;  // a line setting never answered, or 0
        std::string why;
    };
    for (const Case& c : {Case{true, 0, "no answer to the COM-PORT-OPTION offer in 3 s"},
                          Case{false, 1, "the server did not confirm the line settings in 3 s"},
                          Case{false, 5, "the server did not confirm the line settings in 3 s"}}) {
        ScriptedServer server(pump);
        ComPortScript script(server);
        script.silent = c.silent;
        // An empty answer means that the script keeps quiet about that setting; the others are
        // confirmed as usual.
        if (c.unanswered) script.answer_with = {{c.unanswered, {}}};
        // The time may jump to the end of the offer's wait for the server to speak, and on
        // once the server has what the port sends at first.
        pump.hold_time_until([&] {
            // The sockets are real while the clock is not, so the time must be held until the
            // bytes have crossed; a jump too early would end the wait before the server had
            // spoken. A silent server gets just the three bytes of the offer.
            return clock.now_us() < started_us + net_offer_hold_us ||
                   server.received().size() >= (c.silent ? 3u : 3u + 40u);
        });
        // The tick was served in the round before and the clock has moved on, so each round needs
        // a new one, due a second from now.
        tick = Tick(clock.now_us() + 1 * us_per_s);
        EXPECT_FALSE(open(server.url("rfc2217"))) << c.why;
        EXPECT_EQ(port_error.fault, SerialFault::unreachable) << c.why;
        EXPECT_NE(port_error.describe().find(c.why), std::string::npos) << port_error.describe();
        // The 3 s cover the whole opening: a server that accepts the offer and then stalls gets no
        // second period for the settings.
        EXPECT_EQ(clock.now_us() - started_us, net_open_timeout_us);
        EXPECT_TRUE(tick.served);
        // The condition refers to this round's server and row, which are gone after this line, so
        // it must not stay in the pump.
        pump.hold_time_until(nullptr);
    }
}

}  // namespace
}  // namespace host
