#pragma once
// What a request must show before it is served: a Host that names this server (a page of
// another site that has rebound its name to this address is refused), and for a control an
// allowed daemon, no cross-site Origin, a JSON body (no form a page can post anywhere) and
// the daemon's token. Each refusal is an HTTP status and the reason.
#include <optional>
#include <string>
#include <vector>

#include "host/net/http_server.h"

namespace rotd::web {

struct Refusal {
    int status = 400;
    std::string reason;
};

class RequestGuard {
  public:
    // listen: the address listened on; names: the other names the server goes by (a reverse
    // proxy's, a host name), with or without a port.
    RequestGuard(const host::HostPort& listen, const std::vector<std::string>& names);

    std::optional<Refusal> check_host(const host::HttpRequest& r) const;
    // A state-changing request: its Origin, when it has one, must be this server's.
    std::optional<Refusal> check_origin(const host::HttpRequest& r) const;
    // A control: allowed at all, JSON, and with the token.
    static std::optional<Refusal> check_control(const host::HttpRequest& r, bool allowed,
                                                const std::string& token);

    const std::vector<std::string>& hosts() const { return hosts_; }

  private:
    std::vector<std::string> hosts_;  // lower case, each with its port
};

}  // namespace rotd::web
