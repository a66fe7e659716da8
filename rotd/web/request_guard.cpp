/*
 * Decides whether an HTTP request is served, by comparing its headers with a list of names fixed
 * at construction. The constructor expands the listening address and the extra names into hosts_,
 * in lower case; check_host and check_origin lower the header the same way and look for an exact
 * match. check_control uses none of that list, so it is static and takes the daemon's setting and
 * token from the caller. An empty optional means the request passed that check, and each check
 * stands alone, so the caller has to run all that apply.
 */
#include "rotd/web/request_guard.h"

#include <algorithm>
#include <cctype>

namespace rotd::web {
namespace {

// tolower is undefined for negative values other than EOF, hence the unsigned char parameter.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// An IPv6 address needs brackets to keep its own colons apart from the port's: "::1" and 8080 give
// "[::1]:8080", while "[::1]" is not bracketed twice.
std::string with_port(const std::string& host, int port) {
    const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Compares without leaving the time it took as a clue to how much of the token was right.
bool same_secret(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

RequestGuard::RequestGuard(const host::HostPort& listen, const std::vector<std::string>& names) {
    const int port = listen.port;
    hosts_.push_back(lower(with_port(listen.host, port)));
    // A browser on the same machine may use any of the loopback spellings, so listening on one of
    // them admits the other two as well.
    if (listen.host == "127.0.0.1" || listen.host == "::1") {
        hosts_.push_back("localhost:" + std::to_string(port));
        hosts_.push_back(listen.host == "::1" ? "127.0.0.1:" + std::to_string(port)
                                              : "[::1]:" + std::to_string(port));
    }
    for (const std::string& n : names) {
        const std::string name = lower(n);
        // A colon inside brackets belongs to the address: "[::1]" has no port, "[::1]:8080" and
        // "example:8080" have one.
        const bool has_port = name.find(':') != std::string::npos &&
                              (name.front() != '[' || name.find("]:") != std::string::npos);
        if (has_port) {
            hosts_.push_back(name);
        } else {
            hosts_.push_back(name);  // behind a proxy on the default port
            hosts_.push_back(with_port(name, port));
        }
    }
}

std::optional<Refusal> RequestGuard::check_host(const host::HttpRequest& r) const {
    const std::string h = lower(r.host);
    if (std::find(hosts_.begin(), hosts_.end(), h) != hosts_.end()) return std::nullopt;
    return Refusal{421, "this server does not go by the name in Host (--http-host adds names)"};
}

std::optional<Refusal> RequestGuard::check_origin(const host::HttpRequest& r) const {
    if (r.origin.empty()) return std::nullopt;  // not a browser's: a script, curl
    const std::string o = lower(r.origin);
    // Origin carries a scheme and Host does not. Both schemes are accepted because a proxy in
    // front may speak https while this server sees plain http.
    for (const std::string& h : hosts_)
        if (o == "http://" + h || o == "https://" + h) return std::nullopt;
    return Refusal{403, "a request from another site's page"};
}

std::optional<Refusal> RequestGuard::check_control(const host::HttpRequest& r, bool allowed,
                                                   const std::string& token) {
    if (!allowed) return Refusal{403, "controls are off (mx8krotd --http-control turns them on)"};
    // Drops parameters, so "application/json; charset=utf-8" passes. With no semicolon find gives
    // npos and substr keeps the whole text.
    const std::string type = lower(r.content_type.substr(0, r.content_type.find(';')));
    if (type != "application/json")
        return Refusal{415, "a control's body must be application/json"};
    static constexpr std::string_view bearer = "Bearer ";
    // The empty token is tested first: without that, "Bearer " followed by nothing would match a
    // daemon that has no token. The prefix test also has to precede the substr, which throws when
    // the header is shorter than the prefix.
    if (token.empty() || r.authorization.compare(0, bearer.size(), bearer) != 0 ||
        !same_secret(r.authorization.substr(bearer.size()), token))
        return Refusal{401, "no token, or not the daemon's (Authorization: Bearer TOKEN)"};
    return std::nullopt;
}

}  // namespace rotd::web
