// mx8ksim itself, run as a child process over its pseudo-terminal and its TCP port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/core/clock.h"
#include "host/core/event_pump.h"
#include "host/serial/serial_port.h"
#include "host/serial/tty_serial_port.h"
#include "host/testing/loopback_client.h"
#include "host/testing/temp_dir.h"
#include "line_fixture.h"
#include "support/sim_process.h"
#include "tcp_client.h"

namespace sim::testing {
namespace {

// mx8ksim itself, as the tests start it.
struct Simulator : SimProcess {
    // The simulator's path is fixed when the tests are built; the arguments are handed on as they
    // are.
    explicit Simulator(std::vector<std::string> args) : SimProcess(MX8KSIM_PATH, std::move(args)) {}
};

// A frame written to the device and the bytes that came back within the time allowed.
Bytes exchange_on(const std::string& device, const Bytes& f, std::size_t expect, int baud = 2400) {
    host::SerialError e;
    auto port = host::TtySerialPort::open(device, baud, 1024, e);
    // An ASSERT needs a function that returns void, so a failed open is recorded by hand and an
    // empty reply goes back.
    if (!port) {
        ADD_FAILURE() << e.describe();
        return {};
    }
    host::SteadyClock clock;
    host::PollPump pump(clock);
    host::SourceRegistration reg(pump, *port);
    EXPECT_FALSE(port->write(f));
    // The simulator is a real process, so this waits in real time, up to 3 s. The result is not
    // checked: a caller that expects no answer uses up the whole wait and gets an empty reply.
    pump.wait_until([&] { return port->bytes_waiting() >= expect; }, clock.now_us() + 3'000'000);
    pump.sleep_ms(100);  // anything beyond the reply
    Bytes got(port->bytes_waiting());
    port->read(got);
    return got;
}

TEST(Program, AnswersAQueryOnItsPseudoTerminalAndLeavesCleanlyOnSigterm) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string dir = tmp.path().string();
    const std::string link = dir + "/mx8k";
    // A link to a device that does not exist, as a simulator that died would leave it; it must not
    // stop the new one from starting.
    ASSERT_EQ(::symlink("/dev/stale-from-an-earlier-run", link.c_str()), 0);

    Simulator sim({"--no-stdin", "--link", link});
    const std::string path = sim.read_line();
    ASSERT_TRUE(path.starts_with("/dev/")) << path << sim.error_output();
    char target[256] = {};
    // readlink adds no terminating zero; the cleared buffer and the byte held back provide it.
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), path) << "the stale link was replaced";

    for (const std::string& device : {path, link}) {  // a second program finds it again
        // The checksum is the XOR of the bytes before it: 02 ^ 31 = 33, ^ 31 = 02, ^ 03 = 01. The
        // first 31 is the address, 49 in decimal, and the second is the code of a Query.
        const Bytes r = exchange_on(device, bytes("\x02\x31\x31\x03\x01"), 38);
        ASSERT_EQ(r.size(), 38u) << device;
        EXPECT_EQ(r.front(), protocol::stx);
        EXPECT_EQ(status_of(r).address, '1');
        EXPECT_EQ(status_of(r).code, '1');
        EXPECT_EQ(status_of(r).name, "TELSTAR 11");
        EXPECT_TRUE(well_formed(r));
    }

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
    struct stat st {};
    // lstat looks at the link itself; stat would fail for a dangling link as well and prove
    // nothing.
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed on exit";
}

// A pseudo-terminal carries the rate its other side sets: frames sent at another rate than the
// controller's are not understood, as on a real line, unless --any-line says every rate does.
TEST(Program, UnderstandsOnlyFramesAtItsOwnRateUnlessAnyLine) {
    struct Case {
        // The rate must be the second entry: the checks below take it from options[1].
        std::vector<std::string> options;
        int program_rate;
        bool answered;
    };
    // The two middle cases miss the controller's rate in both directions, once faster and once
    // slower. The last one is off by far more and is answered all the same, because of --any-line.
    for (const Case& c : std::vector<Case>{{{"--baud", "2400"}, 2400, true},
                                           {{"--baud", "2400"}, 4800, false},
                                           {{"--baud", "9600"}, 1200, false},
                                           {{"--baud", "19200", "--any-line"}, 2400, true}}) {
        std::vector<std::string> args = c.options;
        args.push_back("--no-stdin");
        Simulator sim(args);
        const std::string path = sim.read_line();
        ASSERT_TRUE(path.starts_with("/dev/")) << path << sim.error_output();
        const Bytes r = exchange_on(path, frame('1'), 38, c.program_rate);
        EXPECT_EQ(r.size(), c.answered ? 38u : 0u) << c.options[1] << " " << c.program_rate;
        const std::string err = sim.error_output();
        const std::string why = "frames sent at " + std::to_string(c.program_rate) +
                                " bit/s are not understood: the controller's line runs at " +
                                c.options[1] + " bit/s";
        // The explanation has to be there when the frame went unanswered, and must be absent when
        // it was answered.
        EXPECT_EQ(err.find(why) != std::string::npos, !c.answered) << err;
        sim.signal(SIGTERM);
        EXPECT_EQ(sim.wait_exit(), 0);
    }
}

TEST(Program, APortLeftExclusiveByAProgramThatDiedIsFreedAgain) {
    Simulator sim({"--no-stdin"});
    const std::string path = sim.read_line();
    ASSERT_TRUE(path.starts_with("/dev/")) << path << sim.error_output();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // a control panel that is killed with the port open and exclusive
        host::SerialError e;
        // SIGKILL follows at once, so no destructor runs to release the port, and the child does
        // not go on into the rest of the tests.
        auto port = host::TtySerialPort::open(path, 2400, 64, e);
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);

    bool free_again = false;
    // The simulator frees the port in its own time, so this asks up to 30 times, 100 ms apart.
    for (int i = 0; i < 30 && !free_again; ++i) {
        // O_NOCTTY keeps the device from becoming the test's controlling terminal, and O_NONBLOCK
        // keeps the open from waiting for a carrier.
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int exclusive = 1;
        if (fd >= 0) {
            // A privileged process may open a terminal in spite of exclusive mode, so a successful
            // open alone proves nothing; the flag is asked for as well.
            free_again = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && !exclusive;
            ::close(fd);
        }
        if (!free_again) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(free_again) << "the next program could not open the port";
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
}

TEST(Program, TakesFaultCommandsOnStandardInputAndEndsAtItsEnd) {
    Simulator sim({});
    const std::string path = sim.read_line();
    ASSERT_TRUE(path.starts_with("/dev/")) << path << sim.error_output();

    sim.type("offline\n");
    // Reading the answer first makes sure the command has taken effect before the frame goes out.
    EXPECT_TRUE(sim.read_line().starts_with("off line")) << "the command's answer";
    Bytes r = exchange_on(path, frame('1'), 38);
    ASSERT_EQ(r.size(), protocol::offline_reply_length);
    EXPECT_EQ(protocol::classify_short(r), protocol::ShortReply::offline);

    sim.type("normal\nstatus\n");
    EXPECT_EQ(sim.read_line(), "back to normal");
    EXPECT_TRUE(sim.read_line().starts_with("address 49")) << "the status report";
    r = exchange_on(path, frame('1'), 38);
    EXPECT_EQ(r.size(), 38u);

    // No signal this time: the end of its input is what ends the simulator.
    sim.close_stdin();
    EXPECT_EQ(sim.wait_exit(), 0);
}

// Pulled out, the pseudo-terminal goes as a USB adapter does: the program that has it open sees
// it hang up, its name and the link go; plugged back in, it is there under a new name, and
// the link leads to it.
TEST(Program, APulledAdapterHangsUpAndComesBackUnderANewName) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string link = tmp.path().string() + "/mx8k";
    Simulator sim({"--link", link});
    const std::string old_path = sim.read_line();
    ASSERT_TRUE(old_path.starts_with("/dev/")) << old_path << sim.error_output();
    host::SerialError e;
    // Opened through the link and held over the hang-up, as by a program in the middle of its
    // work.
    auto held = host::TtySerialPort::open(link, 2400, 1024, e);
    ASSERT_TRUE(held) << e.describe();
    host::SteadyClock clock;
    host::PollPump pump(clock);
    host::SourceRegistration reg(pump, *held);

    EXPECT_EQ(sim.command("hangup 500"), "hung up on the client");
    pump.wait_until([&] { return held->has_error(); }, clock.now_us() + 3'000'000);
    ASSERT_TRUE(held->has_error()) << "the program sees its device go";
    EXPECT_EQ(held->take_error().fault, host::SerialFault::hang_up);
    EXPECT_TRUE(held->write(frame('1')));
    // The checks from here to the loop count on the adapter still being out, so they have to be
    // over before it comes back.
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link goes with it";
    EXPECT_FALSE(host::TtySerialPort::open(old_path, 2400, 1024, e)) << "and the device's name";
    EXPECT_EQ(sim.command("hangup"), "error: no client to hang up on") << "it is out already";

    // Waits up to 300 times 10 ms, 3 s, for the link to appear again.
    for (int i = 0; i < 300 && ::lstat(link.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0) << "back in, with its link";
    EXPECT_NE(std::string(target), old_path);
    EXPECT_EQ(exchange_on(link, frame('1'), 38).size(), 38u);
    EXPECT_TRUE(sim.command("hangup x").starts_with("error: hangup takes")) << "a bad time";

    sim.close_stdin();
    EXPECT_EQ(sim.wait_exit(), 0);
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the new link is removed on exit";
}

// On the IPv4 loopback address by default, on another one when it is named.
TEST(Program, ServesOneTcpClient) {
    struct Case {
        const char* tcp;
        int family;
        const char* shown;
    };
    // Port 0 lets the system pick a free port, so that runs do not collide; tcp_port_of gets the
    // number from the simulator, given the text expected in front of it.
    for (const Case& c : {Case{"0", AF_INET, "127.0.0.1:"}, Case{"[::1]:0", AF_INET6, "[::1]:"}}) {
        SCOPED_TRACE(c.tcp);
        // Address 50 is the character 2, which is what the frame below is addressed to and what
        // the reply has to carry.
        Simulator sim({"--tcp", c.tcp, "--no-stdin", "--address", "50"});
        const int port = tcp_port_of(sim, c.shown);
        ASSERT_GT(port, 0);
        TcpClient client(port, c.family);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(frame('1', "", '2')));
        const Bytes r = client.receive(38);
        ASSERT_EQ(r.size(), 38u);
        EXPECT_EQ(status_of(r).address, '2');
        EXPECT_TRUE(well_formed(r));

        sim.signal(SIGTERM);
        EXPECT_EQ(sim.wait_exit(), 0);
    }
}

// A client that stays connected and never reads (or has hung) must not keep the line from
// everybody else: the newcomer takes it over.
TEST(Program, ANewTcpClientTakesTheLineOverFromTheOneConnected) {
    Simulator sim({"--tcp", "0", "--no-stdin"});
    const int port = tcp_port_of(sim);
    ASSERT_GT(port, 0);
    TcpClient idle(port);
    ASSERT_TRUE(idle.connected());
    ASSERT_TRUE(idle.send(Bytes{0x02, '1'}));  // half a frame, and then nothing
    TcpClient next(port);
    ASSERT_TRUE(next.connected());
    // The two bytes of the first client must be gone by now, or this frame would be read as their
    // continuation.
    ASSERT_TRUE(next.send(frame('1')));
    const Bytes r = next.receive(38);
    ASSERT_EQ(r.size(), 38u) << sim.error_output();
    EXPECT_TRUE(well_formed(r)) << "the old client's half frame was forgotten";
    EXPECT_TRUE(idle.receive(1).empty());
    EXPECT_TRUE(idle.ended()) << "the old client is closed";
    EXPECT_NE(sim.error_output().find("a new TCP client took the line over"), std::string::npos);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
}

// The "output" line of the status report, the one after "frames"; empty when there is none.
std::string output_status(Simulator& sim) {
    if (!sim.type("status\n")) return "";
    // Lines left unread from an earlier report are passed over here too. The limit keeps a report
    // without the frames line from being searched for ever; the line read next then decides, and
    // unless it starts with output the result is empty.
    for (int i = 0; i < 12; ++i) {
        if (sim.read_line().starts_with("frames")) break;
    }
    const std::string line = sim.read_line();
    return line.starts_with("output") ? line : "";
}

// 1000 queries from a client that never reads: their replies would take 160 s of the line.
TEST(Program, BoundsTheOutputQueueAndForgetsItWhenTheClientGoes) {
    Simulator sim({"--tcp", "0"});
    const int port = tcp_port_of(sim);
    ASSERT_GT(port, 0);
    {
        // The block bounds the client's life: the second half of the test needs it gone.
        TcpClient flood(port);
        ASSERT_TRUE(flood.connected());
        Bytes queries;
        // 1000 replies of 38 bytes are 38,000 bytes, well over the 8192 the queue may hold, while
        // the line takes away about 240 bytes a second.
        for (int i = 0; i < 1000; ++i) {
            const Bytes q = frame('1');
            queries.insert(queries.end(), q.begin(), q.end());
        }
        ASSERT_TRUE(flood.send(queries));
        std::string status = output_status(sim);
        // The simulator takes the flood in at its own pace, so the report is asked for again up to
        // 50 times, 20 ms apart. An empty status ends the loop early, and the check after it
        // fails.
        for (int i = 0; i < 50 && status.starts_with("output") &&
                        status.find("8192 bytes waiting") == std::string::npos;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            status = output_status(sim);
        }
        ASSERT_NE(status.find("8192 bytes waiting"), std::string::npos) << status;
    }
    std::string status = output_status(sim);
    for (int i = 0; i < 50 && !status.starts_with("output    0 bytes waiting"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        status = output_status(sim);
    }
    EXPECT_TRUE(status.starts_with("output    0 bytes waiting")) << status;
    const std::string errors = sim.error_output();
    EXPECT_NE(errors.find("more than 8192 bytes wait to go out: the oldest are dropped"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("bytes were dropped from the output queue"), std::string::npos) << errors;
    sim.close_stdin();
    EXPECT_EQ(sim.wait_exit(), 0);
}

// The link of a simulator that runs is its own; the one of a simulator that was killed is
// stale and is taken over.
TEST(Program, LeavesALinkARunningSimulatorServesAndReplacesAStaleOne) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string link = tmp.path().string() + "/mx8k";
    // Gives an empty string when there is no link, so that a missing link compares unequal to a
    // device name.
    auto target = [&] {
        char t[256] = {};
        return ::readlink(link.c_str(), t, sizeof t - 1) > 0 ? std::string(t) : std::string();
    };
    Simulator first({"--no-stdin", "--link", link});
    const std::string first_path = first.read_line();
    ASSERT_TRUE(first_path.starts_with("/dev/")) << first_path << first.error_output();

    Simulator second({"--no-stdin", "--link", link});
    // The second one must give up by itself and leave the first one's link alone, pointing where
    // it did.
    EXPECT_EQ(second.wait_exit(), 2);
    EXPECT_NE(second.error_output().find("a running simulator (process "), std::string::npos);
    EXPECT_EQ(target(), first_path);
    EXPECT_EQ(exchange_on(link, frame('1'), 38).size(), 38u) << "the first still answers";

    first.signal(SIGKILL);  // no way to clean up: the link and its lock file stay
    // The killed process has to be gone before the third one starts, or its link might still count
    // as served.
    first.wait_exit();
    ASSERT_EQ(target(), first_path);
    Simulator third({"--no-stdin", "--link", link});
    const std::string third_path = third.read_line();
    ASSERT_TRUE(third_path.starts_with("/dev/")) << third_path << third.error_output();
    EXPECT_EQ(target(), third_path);
    third.signal(SIGTERM);
    EXPECT_EQ(third.wait_exit(), 0);
    struct stat st {};
    EXPECT_NE(::lstat((link + ".lock").c_str(), &st), 0) << "the lock goes with the simulator";
}

TEST(Program, RefusesBadArgumentsWithStatus2) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string dir = tmp.path().string();
    const std::string bad_sats = dir + "/sats.txt";
    // The second line has two fields of the four, hence the :2: in the message expected below.
    std::ofstream(bad_sats) << "HOTBIRD, 31648, 16215, H\nASTRA 1, 30052\n";
    const std::string plain_file = dir + "/not-a-link";
    std::ofstream(plain_file) << "keep me\n";
    // Files that would make the simulator wait for a writer, or read without end.
    const std::string fifo = dir + "/sats.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir + "/huge.txt";
    std::ofstream(huge).close();
    // 64 << 20 bytes are 64 MiB, against a limit of 1 MiB.
    std::filesystem::resize_file(huge, 64 << 20);  // sparse: nothing is written

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // 48 and 65536 lie one step outside their ranges. An IPv6 host needs brackets, since in ::1:0
    // the colon before the port cannot be told from those of the address. The last case names an
    // ordinary file, which must be refused and not replaced by a link.
    for (const Case& c : std::vector<Case>{
             {{"--address", "48"}, "--address: \"48\" is not a number from 49 to 111"},
             {{"--baud", "2500"}, "--baud: 2500 is not a serial rate"},
             {{"--rate"}, "--rate needs a value"},
             {{"--frobnicate"}, "unknown argument \"--frobnicate\""},
             {{"--tcp", "0", "--link", "/tmp/x"}, "--link names the pseudo-terminal"},
             {{"--tcp", "65536"}, "--tcp: \"65536\" is not a number from 0 to 65535"},
             {{"--tcp", "::1:0"}, "--tcp: \"::1:0\" is neither a port nor HOST:PORT"},
             {{"--sats", bad_sats}, bad_sats + ":2: expected 4 fields"},
             {{"--sats", "/dev/zero"},
              "/dev/zero: cannot read: not a regular file (a "
              "character device)"},
             {{"--sats", fifo}, fifo + ": cannot read: not a regular file (a FIFO)"},
             {{"--sats", huge}, huge + ": cannot read: too large (more than 1 MiB)"},
             {{"--no-stdin", "--link", plain_file},
              plain_file + " exists and is not a symbolic link"},
         }) {
        Simulator sim(c.args);
        // A simulator that started after all, or hung on the FIFO, would not end with this status.
        EXPECT_EQ(sim.wait_exit(), 2) << c.args[0];
        EXPECT_NE(sim.error_output().find(c.message), std::string::npos) << c.args[0];
    }
    std::ifstream in(plain_file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

TEST(Program, RefusesALogThatIsNoRegularFile) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string fifo = tmp.path().string() + "/log.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads from the FIFO, so a plain blocking open for writing would wait for a reader. A
    // log that cannot be opened gives status 1, where bad arguments give 2.
    Simulator sim({"--no-stdin", "--log", fifo});
    EXPECT_EQ(sim.wait_exit(), 1);
    EXPECT_NE(sim.error_output().find("cannot open " + fifo + ": not a regular file (a FIFO)"),
              std::string::npos);
}

TEST(Program, LogsEachFrameReceivedAndEachReplySentAsOneLine) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string dir = tmp.path().string();
    const std::string log = dir + "/wire.log";
    Simulator sim({"--no-stdin", "--log", log});
    const std::string path = sim.read_line();
    ASSERT_TRUE(path.starts_with("/dev/")) << path << sim.error_output();
    ASSERT_EQ(exchange_on(path, bytes("\x02\x31\x31\x03\x01"), 38).size(), 38u);
    // The log is read once the simulator has ended, so both lines must be complete in it.
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);

    std::ifstream in(log);
    std::string rx_line, tx_line;
    std::getline(in, rx_line);
    std::getline(in, tx_line);
    // Only the end is compared, because the line has something before RX that differs from run to
    // run.
    EXPECT_TRUE(rx_line.ends_with(" RX 02 31 31 03 01")) << rx_line;
    ASSERT_NE(tx_line.find(" TX 02 31 31 "), std::string::npos) << tx_line;
    const std::string hex = tx_line.substr(tx_line.find("TX ") + 3);
    // Two digits for a byte and a space between bytes: 38 * 3 - 1 = 113 characters. A reply logged
    // in pieces would give a shorter first line.
    EXPECT_EQ(hex.size(), 38u * 3 - 1) << "the whole 38-byte reply on one line";
}

}  // namespace
}  // namespace sim::testing
