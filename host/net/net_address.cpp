#include "host/net/net_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace host {
namespace {

// The cast keeps a byte above 0x7F from reaching isalnum as a negative int, which would be
// undefined behaviour.
bool is_alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// A host name as DNS and /etc/hosts have them: letters, digits, "-", "_" and dots.
bool valid_host_name(std::string_view h) {
    if (h.empty() || h.size() > 253) return false;
    return std::all_of(h.begin(), h.end(),
                       [](char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_'; });
}

// An IPv6 address, with a zone ("%eth0") allowed after it.
bool valid_ipv6(std::string_view h) {
    const std::size_t pct = h.find('%');
    // Without a "%", pct is npos and substr takes the whole text. The copy is needed because
    // inet_pton reads a terminated string.
    const std::string addr(h.substr(0, pct));
    if (pct != std::string_view::npos) {
        const std::string_view zone = h.substr(pct + 1);
        if (zone.empty() || !std::all_of(zone.begin(), zone.end(), [](char c) {
                return is_alnum(c) || c == '-' || c == '.' || c == '_';
            }))
            return false;
    }
    in6_addr out{};
    return ::inet_pton(AF_INET6, addr.c_str(), &out) == 1;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<NetAddress> parse_net_address(std::string_view name, SerialError& error) {
    error = SerialError{};
    auto refuse = [&](const std::string& why) -> std::optional<NetAddress> {
        error = SerialError{SerialFault::bad_name, 0, std::string(name), why};
        return std::nullopt;
    };
    NetAddress a;
    a.name = std::string(name);
    const std::size_t sep = name.find("://");
    if (sep == std::string_view::npos) return refuse("not a network address");
    const std::string scheme = lower(name.substr(0, sep));
    if (scheme == "tcp") {
        a.protocol = NetProtocol::raw_tcp;
    } else if (scheme == "rfc2217") {
        a.protocol = NetProtocol::rfc2217;
    } else {
        return refuse("unknown scheme \"" + scheme + "\" (the schemes are tcp and rfc2217)");
    }
    std::string_view rest = name.substr(sep + 3);
    // "user:password@" before the host, as in other URLs: a serial-to-network server asks
    // for no login, and a password in an environment variable would be no secret anyway.
    if (rest.find('@') != std::string_view::npos)
        return refuse("a port name holds no user name or password (\"user@\")");

    std::string_view port_text;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return refuse("no \"]\" after the IPv6 address");
        // In "[::1]:4001" the bracket closes at index 4, so the host is the three characters "::1"
        // and ":4001" remains. A zone stays part of the host.
        a.host = std::string(rest.substr(1, close - 1));
        if (!valid_ipv6(a.host)) return refuse("\"" + a.host + "\" is not an IPv6 address");
        rest.remove_prefix(close + 1);
        if (!rest.starts_with(':')) return refuse("no \":PORT\" after the host");
        port_text = rest.substr(1);
    } else {
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) return refuse("no \":PORT\" after the host");
        const std::string_view host = rest.substr(0, colon);
        if (host.empty()) return refuse("no host");
        if (const std::size_t first = host.find(':'); first != std::string_view::npos) {
            // A host, then a port, then more: "dish:4001:4001".
            const std::string_view after = rest.substr(first + 1);
            const bool ports_only = std::all_of(after.begin(), after.end(), [](char c) {
                return (c >= '0' && c <= '9') || c == ':';
            });
            // "dish:4001:4001" splits at its last colon into host "dish:4001", and "dish" followed
            // by digits means a repeated port. The two IPv6 tests keep addresses out of this
            // message: "1::2" is one as a whole, and "1::2:40010" is one once its last group is
            // taken as the port. Both get the advice about brackets instead.
            if (ports_only && valid_host_name(host.substr(0, first)) && !valid_ipv6(rest) &&
                !valid_ipv6(host))
                return refuse("more than one \":PORT\" after the host (\"" +
                              std::string(rest.substr(first)) + "\")");
            return refuse("an IPv6 address must be written in brackets, as [::1]");
        }
        if (!valid_host_name(host)) return refuse("\"" + std::string(host) + "\" is not a host");
        a.host = std::string(host);
        port_text = rest.substr(colon + 1);
    }

    if (port_text.empty()) return refuse("no port number after the host");
    // Five digits at most keep the sum below 100000, so it cannot overflow. Leading zeros pass:
    // "00080" is port 80.
    if (port_text.size() > 5 || !std::all_of(port_text.begin(), port_text.end(),
                                             [](char c) { return c >= '0' && c <= '9'; }))
        return refuse("\"" + std::string(port_text) + "\" is not a port number (1 to 65535)");
    unsigned long port = 0;
    for (char c : port_text) port = port * 10 + static_cast<unsigned long>(c - '0');
    // Catches what five digits still allow, 0 and 65536 to 99999, so the cast below loses nothing.
    if (port < 1 || port > 65535)
        return refuse(std::string(port_text) + " is not a port number (1 to 65535)");
    a.port = static_cast<std::uint16_t>(port);
    return a;
}

}  // namespace host
