#pragma once
// The network form of a port name: "tcp://HOST:PORT" for a raw TCP port (bytes as they are,
// the line set up on the server) or "rfc2217://HOST:PORT" for a Telnet port with the
// COM-PORT-OPTION, where the program sets the line itself. HOST is a name, an IPv4 address
// or an IPv6 address in brackets ("[::1]"); PORT is 1 to 65535.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/serial/port_name.h"  // is_network_name: whether a name is one of these
#include "host/serial/serial_port.h"

namespace host {

enum class NetProtocol { raw_tcp, rfc2217 };

struct NetAddress {
    NetProtocol protocol = NetProtocol::raw_tcp;
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 0;
    std::string name;  // the port name as given
};

// Reads a network port name. A malformed one (an unknown scheme, user information before the
// host, no host, no port, a port out of range, a second port or anything else after the port,
// an IPv6 address without brackets) returns nothing and fills error (bad_name).
std::optional<NetAddress> parse_net_address(std::string_view name, SerialError& error);

}  // namespace host
