/*
 * Turns a host and port into socket addresses, a numeric host within the constructor and a name on
 * a second thread. That thread stores its answer in Shared under the mutex and writes to an
 * eventfd; the pump, polling that descriptor, calls on_ready(), which moves the answer into
 * result_. The worker never touches result_, so done() and result() need no lock on the pump's
 * thread.
 */
#include "host/net/host_lookup.h"

#include <netdb.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace host {
namespace {

// getaddrinfo() into a list; returns its result code.
int resolve(const std::string& host, std::uint16_t port, int flags,
            std::vector<SocketAddress>& out) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted. Naming the socket type below keeps an address from
    // being listed once for each type.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) return rc;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        // Guards the copy below, whose target is one sockaddr_storage.
        if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
        SocketAddress sa;
        std::memcpy(&sa.addr, a->ai_addr, a->ai_addrlen);
        sa.len = a->ai_addrlen;
        out.push_back(sa);
    }
    ::freeaddrinfo(list);
    return 0;
}

std::string lookup_error(int rc) {
    return rc == EAI_NONAME || rc == EAI_NODATA ? "unknown host" : ::gai_strerror(rc);
}

}  // namespace

// Held by both the HostLookup and the resolver's thread, so the mutex and the descriptor last
// until the later of the two lets go.
struct HostLookup::Shared {
    std::mutex m;
    bool finished = false;
    int rc = 0;
    std::vector<SocketAddress> addresses;
    int wake_fd = -1;
    std::thread thread;
    ~Shared() {
        if (wake_fd >= 0) ::close(wake_fd);
    }
};

HostLookup::HostLookup(const std::string& host, std::uint16_t port) {
    Addresses numeric;
    // With AI_NUMERICHOST no name is looked up, and EAI_NONAME means that the text is not a
    // numeric address. Success or another error is final: shared_ stays null and done() is true at
    // once.
    const int rc = resolve(host, port, AI_NUMERICHOST, numeric);
    if (rc != EAI_NONAME) {
        finish(rc, std::move(numeric));
        return;
    }
    // A name: the resolver may wait on the network.
    shared_ = std::make_shared<Shared>();
    shared_->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (shared_->wake_fd < 0) {
        result_ = Result<Addresses>::failure(std::string("cannot look the host up: ") +
                                             std::strerror(errno));
        shared_.reset();
        return;
    }
    shared_->thread = std::thread([s = shared_, host, port] {
        std::vector<SocketAddress> found;
        // Resolved before the lock is taken, so that the destructor and on_ready() never wait for
        // the network.
        const int result = resolve(host, port, 0, found);
        const std::lock_guard<std::mutex> lock(s->m);
        s->rc = result;
        s->addresses = std::move(found);
        // Set before the eventfd is written, with the lock held, so whoever is woken finds the
        // answer complete.
        s->finished = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(s->wake_fd, &one, sizeof one);
    });
}

HostLookup::~HostLookup() {
    if (!shared_) return;
    bool finished = false;
    {
        // Once finished is seen under the lock, the thread has already made its write and let the
        // mutex go, so join() returns promptly.
        const std::lock_guard<std::mutex> lock(shared_->m);
        finished = shared_->finished;
    }
    // A resolver still waiting cannot be stopped: it is left to end by itself, holding what
    // it needs.
    if (finished)
        shared_->thread.join();
    else
        shared_->thread.detach();
}

int HostLookup::poll_fd() const {
    return shared_ && !done() ? shared_->wake_fd : -1;
}

void HostLookup::on_ready(short) {
    if (!shared_ || done()) return;
    std::uint64_t count = 0;
    // Reading sets the eventfd's counter back to zero. The descriptor does not block, even if
    // there is nothing to read.
    [[maybe_unused]] const ssize_t n = ::read(shared_->wake_fd, &count, sizeof count);
    take(*shared_);
}

void HostLookup::take(Shared& s) {
    const std::lock_guard<std::mutex> lock(s.m);
    if (!s.finished) return;
    finish(s.rc, std::move(s.addresses));
}

void HostLookup::finish(int rc, Addresses found) {
    if (rc != 0)
        result_ = Result<Addresses>::failure(lookup_error(rc));
    else
        result_ = std::move(found);
}

}  // namespace host
