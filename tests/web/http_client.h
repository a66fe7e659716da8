#pragma once
// A plain HTTP/1.1 client over a loopback socket for the web tests: one request a connection
// (Connection: close), the answer split into status, headers and body. Headers are given as
// the test writes them, so that a test can send what no well-behaved client would.
#include <cstdlib>
#include <string>

#include "host/testing/loopback_client.h"

namespace web_testing {

struct HttpAnswer {
    int status = 0;  // 0: no answer (closed or timed out)
    std::string head, body;
    // The value of a header, empty when absent (the name as written, case-insensitively).
    std::string header(const std::string& name) const {
        std::string lower_head, lower_name = "\r\n" + name + ":";
        for (const char c : head) lower_head += static_cast<char>(std::tolower(c));
        for (char& c : lower_name) c = static_cast<char>(std::tolower(c));
        const auto at = lower_head.find(lower_name);
        if (at == std::string::npos) return {};
        const auto from = at + lower_name.size();
        const auto end = head.find("\r\n", from);
        std::string v = head.substr(from, end - from);
        while (!v.empty() && v.front() == ' ') v.erase(0, 1);
        return v;
    }
};

inline HttpAnswer parse_answer(const std::string& raw) {
    HttpAnswer a;
    const auto end = raw.find("\r\n\r\n");
    if (!raw.starts_with("HTTP/1.") || end == std::string::npos) return a;
    a.status = std::atoi(raw.c_str() + 9);
    a.head = raw.substr(0, end);
    a.body = raw.substr(end + 4);
    return a;
}

// headers: whole lines, each ending in \r\n; Host is the test's to give (or leave out).
inline HttpAnswer http(int port, const std::string& method, const std::string& path,
                       const std::string& headers, const std::string& body = {},
                       int timeout_ms = 5000) {
    host::testing::LoopbackClient c(port, {.timeout_ms = timeout_ms});
    if (!c.connected()) return {};
    std::string req = method + " " + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n";
    if (!body.empty() || method == "POST")
        req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    req += "\r\n" + body;
    if (!c.send(req)) return {};
    return parse_answer(c.read(1 << 22));
}

inline std::string host_line(int port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

}  // namespace web_testing
