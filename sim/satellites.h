#pragma once
// The satellites the controller has stored: up to 40 positions under names of up to 10
// characters, read from a plain text file or taken from a built-in set.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.h"

namespace sim {

inline constexpr std::size_t max_satellites = 40;
inline constexpr std::size_t name_width = 10;

struct Satellite {
    std::string name;  // 1 to 10 printable characters, kept as written
    std::uint16_t az = 0;
    std::uint16_t el = 0;
    char pol = 'H';  // 'H' or 'V'
};

// Twelve well-known geostationary satellites as seen from central Europe.
std::vector<Satellite> builtin_satellites();

// Reads the text of a satellite file: one satellite a line as "NAME, AZ, EL, POL"; "#" starts
// a comment; blank lines are skipped. A bad line fails with "<file_name>:<line>: <what is
// wrong>".
host::Result<std::vector<Satellite>> parse_satellites(std::string_view text,
                                                      const std::string& file_name);
// The same from a file on disk; a file that cannot be read is reported as "<path>: <reason>".
host::Result<std::vector<Satellite>> load_satellites(const std::string& path);

// The index of the satellite stored under name: letters in either case, trailing spaces
// ignored. Nothing for an empty or unknown name.
std::optional<std::size_t> find_satellite(const std::vector<Satellite>& sats,
                                          std::string_view name);

}  // namespace sim
