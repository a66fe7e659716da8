// Network port names: which names are addresses, and what is read from them.
#include "host/net/net_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// The rows cover a scheme in capitals, brackets that are taken off an IPv6 host, a zone such as
// %eth0 that stays on it, the highest port 65535, and leading zeros: "00080" is port 80.
TEST(NetAddress, ReadsTheSchemeTheHostAndThePort) {
    struct Case {
        std::string name;
        NetProtocol protocol;
        std::string host;
        std::uint16_t port;
    };
    for (const Case& c : std::vector<Case>{
             {"tcp://127.0.0.1:4001", NetProtocol::raw_tcp, "127.0.0.1", 4001},
             {"rfc2217://dish-site.example.net:2217", NetProtocol::rfc2217, "dish-site.example.net",
              2217},
             {"RFC2217://localhost:1", NetProtocol::rfc2217, "localhost", 1},
             {"tcp://[::1]:65535", NetProtocol::raw_tcp, "::1", 65535},
             {"rfc2217://[fe80::1%eth0]:23", NetProtocol::rfc2217, "fe80::1%eth0", 23},
             {"tcp://10.0.0.7:00080", NetProtocol::raw_tcp, "10.0.0.7", 80},
         }) {
        EXPECT_TRUE(is_network_name(c.name)) << c.name;
        SerialError e;
        const auto a = parse_net_address(c.name, e);
        // Stops the test on a failed parse, as the checks below read through the optional.
        ASSERT_TRUE(a) << c.name << ": " << e.describe();
        EXPECT_FALSE(e);
        EXPECT_EQ(a->protocol, c.protocol) << c.name;
        EXPECT_EQ(a->host, c.host) << c.name;
        EXPECT_EQ(a->port, c.port) << c.name;
        EXPECT_EQ(a->name, c.name);
    }
}

// Each row must fail with bad_name and a message that holds both the reason and the full name the
// user typed.
TEST(NetAddress, AMalformedAddressIsABadNameThatSaysWhy) {
    struct Case {
        std::string name, why;
        // The default is a control byte, not an empty string: find() reports an empty string at
        // position 0, so rows that leave this out would fail the check.
        std::string not_said = "\x01";  // words the message must not hold
    };
    for (const Case& c : std::vector<Case>{
             {"udp://127.0.0.1:4001", "unknown scheme \"udp\""},
             {"tcp://", "no \":PORT\""},
             {"tcp://:4001", "no host"},
             {"tcp://server", "no \":PORT\""},
             {"tcp://server:", "no port number"},
             {"tcp://server:0", "0 is not a port number"},
             {"tcp://server:65536", "65536 is not a port number"},
             {"tcp://server:123456", "not a port number"},
             {"tcp://server:40x1", "not a port number"},
             {"tcp://server:4001/", "not a port number"},
             {"tcp://server:-1", "not a port number"},
             {"tcp://::1:4001", "in brackets"},
             {"tcp://[::1:4001", "no \"]\""},
             {"tcp://[::1]4001", "no \":PORT\""},
             {"tcp://[dish]:4001", "not an IPv6 address"},
             {"tcp://[::1%]:4001", "not an IPv6 address"},
             {"tcp://two words:4001", "is not a host"},
             {"tcp://caf\xc3\xa9:4001", "is not a host"},
             {"tcp://fe80::1:4001", "in brackets"},
             {"tcp://::1", "in brackets"},
             {"tcp://user:pw@127.0.0.1:4001", "no user name or password", "brackets"},
             {"tcp://pi@dish:4001", "no user name or password", "brackets"},
             {"rfc2217://user@[::1]:23", "no user name or password", "brackets"},
             {"tcp://127.0.0.1:4001:4001", "more than one \":PORT\" after the host", "brackets"},
             {"tcp://dish:4001:", "more than one \":PORT\" after the host", "brackets"},
         }) {
        SerialError e;
        EXPECT_FALSE(parse_net_address(c.name, e)) << c.name;
        EXPECT_EQ(e.fault, SerialFault::bad_name) << c.name;
        EXPECT_NE(e.describe().find(c.why), std::string::npos) << c.name << ": " << e.describe();
        EXPECT_EQ(e.describe().find(c.not_said), std::string::npos) << e.describe();
        EXPECT_NE(e.describe().find(c.name), std::string::npos) << e.describe();
    }
}

TEST(NetAddress, DevicePathsAreNotNetworkNames) {
    for (const std::string name : {"/tmp/mx8k-sim/line", "/tmp/by-id/usb-FTDI:port0", "./tcp://x:1",
                                   "tcp:/x:1", "://x:1", "com1"})
        EXPECT_FALSE(is_network_name(name)) << name;
}

}  // namespace
}  // namespace host
