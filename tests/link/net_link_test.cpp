// The link over network ports on the real pump and the programs' own opener, against a
// scripted server on a loopback port: a server's refusal text is the error it means and is
// never read as a reply, a server that comes back is used at the next command, and the trace
// records the connection and its negotiation.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ctlpanel/link/link.h"
#include "host/net/port_by_name.h"
#include "host/testing/scoped_env.h"
#include "link_fixture.h"
#include "support/scripted_server.h"

namespace panel {
namespace {

using net_testing::ComPortScript;
using net_testing::ScriptedServer;
using testing::Bytes;
using testing::error_number_of;
using testing::Status;
using testing::status_reply;

// Fixture for the whole path over loopback: the link, the opener and the scripted server share one
// PollPump on a steady clock, so these tests run in real time. A test first shapes the script and
// then calls make_link, because the link stays empty until then and dereferencing it earlier would
// be undefined.
class NetLinkTest : public ::testing::Test {
  protected:
    NetLinkTest() {
        screen.open_window(1, 1, 18, 76, 0x70, frame::single, 0, 1);
        settings.address_byte = "1";
        settings.jog_duration = "0500";
        // A whole frame from the panel gets a status reply.
        script.on_data = [](ComPortScript& s) {
            if (s.data().empty() || s.data().back() != 0x03) return;
            s.clear_data();
            s.send_data(status_reply(Status{}));
        };
    }
    // The link, with port 1 at `url` and the trace in the test's file.
    void make_link(const std::string& url) {
        // Both variables are in place before the Link is built, so whatever reads them, at
        // construction or at opening, finds this test's values.
        env.set("MX8K_COM1", url).set("MX8K_TRACE", trace_path.string());
        // Calling emplace on a filled optional destroys the old Link first, which lets one test go
        // through several addresses.
        link.emplace(platform, screen, settings, st);
    }
    // Reads the file afresh at each call, while the link is still alive, so the tests rely on each
    // trace line having reached the file by the time the call that caused it returns. A file that
    // can't be opened gives an empty string.
    std::string trace() const {
        std::ifstream in(trace_path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    ~NetLinkTest() override {
        // The link goes before the file, so that nothing is still tracing when the file is
        // removed.
        link.reset();
        std::filesystem::remove(trace_path);
    }

    // Declaration order matters from here down: members are built top to bottom and later ones
    // take references to earlier ones, such as the pump to the clock and the platform to nearly
    // all above it.
    host::SteadyClock clock;
    host::PollPump pump{clock};
    host::CellScreen cells;
    host::Keyboard keyboard{pump};
    host::CountingSpeaker speaker;
    host::Console console{cells, keyboard, speaker};
    host::PortOpener opener{pump};
    host::Platform platform{clock, pump, cells, keyboard, console, speaker, opener};
    Screen screen{platform};
    PanelSettings settings;
    ControllerStatus st;
    ScriptedServer server{pump};
    ComPortScript script{server};
    host::testing::ScopedEnv env;
    // The process id and the test's name keep runs that go on side by side from sharing a trace
    // file.
    std::filesystem::path trace_path =
        std::filesystem::temp_directory_path() /
        ("mx8k_net_trace_" + std::to_string(::getpid()) + "_" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Declared last, so it would be destroyed before the platform, screen, settings and status it
    // was built on.
    std::optional<Link> link;
};

TEST_F(NetLinkTest, ExchangesOverRfc2217AndTracesTheConnection) {
    make_link(server.url("rfc2217"));
    link->open_port("1", "2400");
    link->send_command("1", protocol::query());
    EXPECT_TRUE(st.controller_online);
    EXPECT_EQ(st.reply.substr(3, 10), "GALAXY 3  ");

    server.close_client();
    // The server has closed the connection, so this exchange fails, and it also makes the link
    // write the DISCONNECT and ERROR 57 lines looked for below. The trace is therefore read only
    // after it.
    EXPECT_EQ(error_number_of([&] { link->send_command("1", protocol::query()); }), 57);
    const std::string t = trace();
    // The Telnet lines show option 2C (COM-PORT-OPTION) offered with WILL (FB) and accepted with
    // DO (FD). The rate travels as four bytes, high byte first: 00 00 09 60 is 9 * 256 + 96 =
    // 2400, the rate given to open_port.
    for (const std::string& line :
         std::vector<std::string>{" CONNECT " + server.url("rfc2217") + " at 2400 bit/s\n",
                                  " CONNECTED 127.0.0.1:", " TELNET> FF FB 2C\n",
                                  " TELNET< FF FD 2C\n", " TELNET> FF FA 2C 01 00 00 09 60 FF F0\n",
                                  " TELNET< FF FA 2C 67 03 FF F0\n", " TX (5) 02 31 31 03 01\n",
                                  " DISCONNECT " + server.url("rfc2217") +
                                      " hung up: the server closed the connection\n",
                                  " ERROR 57 "})
        EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
}

TEST_F(NetLinkTest, AServerThatSaysThePortIsInUseIsError55NeverAReply) {
    script.greeting = net_testing::bytes_of("Port already in use\r\n");
    script.close_after_greeting = true;
    make_link(server.url("tcp"));
    link->open_port("1", "9600");  // the connection is made; the text and the close come after
    EXPECT_EQ(error_number_of([&] { link->send_command("1", protocol::query()); }), 55);
    // The server's text is quoted in the trace without its closing CR LF.
    EXPECT_NE(trace().find("ERROR 55 " + server.url("tcp") +
                           " is in use by another program: the server says \"Port already in "
                           "use\""),
              std::string::npos)
        << trace();
}

TEST_F(NetLinkTest, AServerThatCannotOpenItsDeviceIsError68AndIsUsedOnceItCan) {
    script.greeting = net_testing::bytes_of("Device open failure: Value or file not found\r\n");
    script.close_after_greeting = true;
    make_link(server.url("rfc2217"));
    // Here the opening itself fails, unlike the plain tcp case above, where the refusal shows up
    // only at the first command.
    EXPECT_EQ(error_number_of([&] { link->open_port("1", "9600"); }), 68);
    EXPECT_FALSE(link->port_open());
    EXPECT_EQ(error_number_of([&] { link->send_command("1", protocol::query()); }), 68)
        << "tried again at the next command";

    // From now on the server behaves. No second open_port is needed: the next command connects
    // again by itself.
    script.greeting.clear();
    script.close_after_greeting = false;
    link->send_command("1", protocol::query());
    EXPECT_TRUE(link->port_open());
    EXPECT_TRUE(st.controller_online);
    // Three connections: the failed opening, the failed retry and the retry that worked.
    EXPECT_EQ(server.clients(), 3);
}

TEST_F(NetLinkTest, AMalformedAddressIs64AndARefusedConnection68) {
    // Bound, not listening: connections to it are refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port field is still zero, so the system picks a free port, and getsockname then tells
    // which one.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string refused = "tcp://127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    // The first three fail on the address alone: no port, a port above 65535, and a scheme that is
    // not supported. The last is well formed and fails only when connecting.
    for (const auto& [url, number] :
         std::vector<std::pair<std::string, int>>{{"rfc2217://127.0.0.1", 64},
                                                  {"tcp://127.0.0.1:99999", 64},
                                                  {"ftp://127.0.0.1:21", 64},
                                                  {refused, 68}}) {
        make_link(url);
        EXPECT_EQ(error_number_of([&] { link->open_port("1", "9600"); }), number) << url;
    }
    ::close(fd);
}

}  // namespace
}  // namespace panel
