#pragma once
// Finds the addresses of a host without blocking the event pump: a numeric address is read at
// once; a name is looked up by the system's resolver on a thread of its own, whose answer
// wakes the pump. A lookup given up (its owner gone) finishes on its own and is forgotten.
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/event_pump.h"
#include "host/core/result.h"

namespace host {

struct SocketAddress {
    sockaddr_storage addr{};
    socklen_t len = 0;
    int family() const { return addr.ss_family; }
};

class HostLookup final : public Source {
  public:
    HostLookup(const std::string& host, std::uint16_t port);
    ~HostLookup() override;
    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    using Addresses = std::vector<SocketAddress>;
    bool done() const { return result_.has_value(); }
    // Once done: the addresses, or why there are none (an unknown host).
    const Result<Addresses>& result() const { return *result_; }

    int poll_fd() const override;
    void on_ready(short revents) override;
    // The descriptor goes only when the answer is taken in, in on_ready().
    bool tells_changes() const override { return true; }

  private:
    struct Shared;
    void take(Shared& s);
    void finish(int rc, Addresses found);

    std::shared_ptr<Shared> shared_;  // with the resolver's thread, while it runs
    std::optional<Result<Addresses>> result_;
};

}  // namespace host
