#pragma once
// How many rotator clients the daemon serves at once: as many as the open-file limit leaves
// room for, once what the daemon needs besides them (standard streams, the serial line, the
// listeners, the frame clients, the log) is set aside. At start the soft limit is raised
// toward the hard one, up to max_open_files.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace rotd {

// Descriptors kept for everything but the rotator clients.
inline constexpr std::size_t reserved_files = 48;
// The soft open-file limit is raised at most to this (or the hard limit, if lower).
inline constexpr std::size_t max_open_files = 65536;

struct ClientLimits {
    std::size_t max_clients = 100;
    // A client that has sent nothing for this long is closed; nothing: never.
    std::optional<std::int64_t> idle_timeout_us;
};

// The rotator clients allowed with an open-file limit of open_files.
std::size_t clients_for_open_files(std::size_t open_files);

// Raises the soft open-file limit as far as it goes (up to max_open_files) and returns the
// limit in force.
std::size_t raise_open_file_limit();

}  // namespace rotd
