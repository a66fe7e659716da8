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
#include <fstream>
#include <thread>

#include "host/clock.h"
#include "host/event_pump.h"
#include "host/serial_port.h"
#include "host/testing/temp_dir.h"
#include "line_fixture.h"
#include "support/sim_process.h"

namespace sim::testing {
namespace {

// mx8ksim itself, as the tests start it.
struct Simulator : SimProcess {
    explicit Simulator(std::vector<std::string> args) : SimProcess(MX8KSIM_PATH, std::move(args)) {}
};

// A frame written to the device and the bytes that came back within the time allowed.
Bytes exchange_on(const std::string& device, const Bytes& f, std::size_t expect, int baud = 2400) {
    host::SerialError e;
    auto port = host::TtySerialPort::open(device, baud, 1024, e);
    if (!port) {
        ADD_FAILURE() << e.describe();
        return {};
    }
    host::SteadyClock clock;
    host::PollPump pump(clock);
    host::SourceRegistration reg(pump, *port);
    EXPECT_FALSE(port->write(f));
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
    ASSERT_EQ(::symlink("/dev/stale-from-an-earlier-run", link.c_str()), 0);

    Simulator sim({"--no-stdin", "--link", link});
    const std::string path = sim.read_line();
    ASSERT_TRUE(path.starts_with("/dev/")) << path << sim.error_output();
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), path) << "the stale link was replaced";

    for (const std::string& device : {path, link}) {  // a second program finds it again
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
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed on exit";
}

// A pseudo-terminal carries the rate its other side sets: frames sent at another rate than the
// controller's are not understood, as on a real line, unless --any-line says every rate does.
TEST(Program, UnderstandsOnlyFramesAtItsOwnRateUnlessAnyLine) {
    struct Case {
        std::vector<std::string> options;
        int program_rate;
        bool answered;
    };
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
        auto port = host::TtySerialPort::open(path, 2400, 64, e);
        ::kill(::getpid(), SIGKILL);
    }
    ::waitpid(child, nullptr, 0);

    bool free_again = false;
    for (int i = 0; i < 30 && !free_again; ++i) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int exclusive = 1;
        if (fd >= 0) {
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
    EXPECT_TRUE(sim.read_line().starts_with("off line")) << "the command's answer";
    Bytes r = exchange_on(path, frame('1'), 38);
    ASSERT_EQ(r.size(), protocol::offline_reply_length);
    EXPECT_EQ(protocol::classify_short(r), protocol::ShortReply::offline);

    sim.type("normal\nstatus\n");
    EXPECT_EQ(sim.read_line(), "back to normal");
    EXPECT_TRUE(sim.read_line().starts_with("address 49")) << "the status report";
    r = exchange_on(path, frame('1'), 38);
    EXPECT_EQ(r.size(), 38u);

    sim.close_stdin();
    EXPECT_EQ(sim.wait_exit(), 0);
}

TEST(Program, ServesOneTcpClient) {
    Simulator sim({"--tcp", "0", "--no-stdin", "--address", "50"});
    const std::string where = sim.read_line();
    ASSERT_TRUE(where.starts_with("127.0.0.1:")) << where << sim.error_output();
    const int port = std::atoi(where.c_str() + 10);

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const Bytes q = frame('1', "", '2');
    ASSERT_EQ(::send(fd, q.data(), q.size(), 0), ssize_t(q.size()));
    Bytes r;
    while (r.size() < 38) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) break;
        std::uint8_t buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        r.insert(r.end(), buf, buf + n);
    }
    ::close(fd);
    ASSERT_EQ(r.size(), 38u);
    EXPECT_EQ(status_of(r).address, '2');
    EXPECT_TRUE(well_formed(r));

    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);
}

TEST(Program, RefusesBadArgumentsWithStatus2) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string dir = tmp.path().string();
    const std::string bad_sats = dir + "/sats.txt";
    std::ofstream(bad_sats) << "HOTBIRD, 31648, 16215, H\nASTRA 1, 30052\n";
    const std::string plain_file = dir + "/not-a-link";
    std::ofstream(plain_file) << "keep me\n";

    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"--address", "48"}, "--address: \"48\" is not a number from 49 to 111"},
             {{"--baud", "2500"}, "--baud: 2500 is not a serial rate"},
             {{"--rate"}, "--rate needs a value"},
             {{"--frobnicate"}, "unknown argument \"--frobnicate\""},
             {{"--tcp", "0", "--link", "/tmp/x"}, "--link names the pseudo-terminal"},
             {{"--sats", bad_sats}, bad_sats + ":2: expected 4 fields"},
             {{"--no-stdin", "--link", plain_file},
              plain_file + " exists and is not a symbolic link"},
         }) {
        Simulator sim(c.args);
        EXPECT_EQ(sim.wait_exit(), 2) << c.args[0];
        EXPECT_NE(sim.error_output().find(c.message), std::string::npos) << c.args[0];
    }
    std::ifstream in(plain_file);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ(kept, "keep me");
}

TEST(Program, LogsEachFrameReceivedAndEachReplySentAsOneLine) {
    const host::testing::TempDir tmp("mx8ksim-test");
    const std::string dir = tmp.path().string();
    const std::string log = dir + "/wire.log";
    Simulator sim({"--no-stdin", "--log", log});
    const std::string path = sim.read_line();
    ASSERT_TRUE(path.starts_with("/dev/")) << path << sim.error_output();
    ASSERT_EQ(exchange_on(path, bytes("\x02\x31\x31\x03\x01"), 38).size(), 38u);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait_exit(), 0);

    std::ifstream in(log);
    std::string rx_line, tx_line;
    std::getline(in, rx_line);
    std::getline(in, tx_line);
    EXPECT_TRUE(rx_line.ends_with(" RX 02 31 31 03 01")) << rx_line;
    ASSERT_NE(tx_line.find(" TX 02 31 31 "), std::string::npos) << tx_line;
    const std::string hex = tx_line.substr(tx_line.find("TX ") + 3);
    EXPECT_EQ(hex.size(), 38u * 3 - 1) << "the whole 38-byte reply on one line";
}

}  // namespace
}  // namespace sim::testing
