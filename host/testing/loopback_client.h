#pragma once
// A blocking TCP client of a server on this machine (127.0.0.1 or ::1), for the tests and the
// measurements: it sends, and reads with a time-out on every wait, so that a server that does
// not answer fails the test instead of hanging it.
#include <sys/socket.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "host/core/unique_fd.h"

namespace host::testing {

class LoopbackClient {
  public:
    struct Options {
        int family = AF_INET;    // AF_INET6 for ::1
        int receive_buffer = 0;  // the socket's receive buffer when not 0, set before connecting
        int timeout_ms = 5000;   // the longest wait for each read
    };
    explicit LoopbackClient(int port) : LoopbackClient(port, Options{}) {}
    LoopbackClient(int port, Options options);

    bool connected() const { return connected_; }
    int fd() const { return fd_.get(); }
    // Every byte, or false.
    bool send(std::string_view bytes);
    // Sends no more, as "nc -N" does at the end of its input; reading goes on.
    void shut_write();
    void close() { fd_.reset(); }

    // One read of at most `most` bytes; empty after the time-out or at the end of the stream.
    std::string read_some(std::size_t most = 4096);
    // Reads until `want` bytes have come, the stream ended or a read timed out.
    std::string read(std::size_t want);
    // Reads until the text ends with `end`, the stream ended or a read timed out.
    std::string read_until(std::string_view end);
    // Reads until `n` line feeds have come (or the stream ended, or a read timed out).
    std::string read_lines(int n);
    std::string read_line() { return read_lines(1); }
    // A command and its whole answer, which ends with `end`.
    std::string ask(std::string_view line, std::string_view end = "\n") {
        return send(line) ? read_until(end) : std::string();
    }
    // The last read stopped at the end of the stream (the server closed it, or reset it).
    bool ended() const { return ended_; }
    // True when the server closes the connection within the time-out; what comes before the
    // end is read and let go.
    bool closed_by_peer();

  private:
    UniqueFd fd_;
    int timeout_ms_;
    bool connected_ = false;
    bool ended_ = false;
};

// A loopback port nobody listens on: bound here, so no other program takes it while it is
// held, and a connection to it is refused.
class RefusingPort {
  public:
    explicit RefusingPort(int family = AF_INET);
    int port() const { return port_; }

  private:
    UniqueFd fd_;
    int port_ = 0;
};

}  // namespace host::testing
