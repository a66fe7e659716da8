#pragma once
// The controller's replies as typed values, and the one place that knows where their fields
// stand. A reply is laid out like a command frame: STX, the device address, the command code,
// the fields, ETX and the XOR checksum of everything before it. Offsets count from 0 at STX.
//
//   status reply (Query, and every command that acts: Auto, jog, polarization, misc), 38 bytes
//     3-12 satellite name        13 satellite character    14-18 azimuth count
//     19-23 elevation count      24-25 polarizer position  26 polarization character
//     27 azimuth status          28 elevation status       29 polarizer status
//     30 system status           31-32 number of the satellite shown   33-35 spaces
//   name reply (Query_Name), 19 bytes
//     3-4 the index asked for    5-6 satellites stored     7-16 the name at that index
//   id reply (Query_Id), 11 bytes
//     3-8 the controller's identity
//
// Fields are kept as the controller sent them (a count is 5 characters, not a number), since
// the control panel shows them as received; the accessors read numbers and bits out of them.
// Decoding needs only the length: it tests neither STX, address, code, ETX nor the checksum
// (reply_well_formed does, for a caller that wants to). It never throws on data and never reads
// past what it is given. The encoders build the bytes the controller sends, for the
// simulator and the tests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/core/result.h"
#include "protocol/frames.h"

namespace protocol {

using Bytes = std::vector<std::uint8_t>;

// Whole reply lengths, ETX and checksum included.
inline constexpr std::size_t status_reply_length = 38;
inline constexpr std::size_t name_reply_length = 19;
inline constexpr std::size_t id_reply_length = 11;
// The simulator's short answers: NAK, address, code, ETX, checksum; and the off-line answer,
// whose "F" stands at offset 3.
inline constexpr std::size_t refusal_length = 5;
inline constexpr std::size_t offline_reply_length = 6;

// The length of the reply to a command code; nothing for a code the controller does not have.
std::optional<std::size_t> reply_length(char code);

inline constexpr std::size_t sat_name_width = 10;

struct StatusReply {
    std::uint8_t address = default_address;
    char code = cmd_query;  // the command answered
    std::string name = std::string(sat_name_width, ' ');
    // Bit 0: near a stored satellite but not on it; bit 1: near none.
    std::uint8_t satellite = ' ';
    std::string azimuth = "00000";
    std::string elevation = "00000";
    std::string polarizer = "00";
    // 32 + 8 x (automatic polarization on) + the index of H, h, V, v, blank.
    std::uint8_t polarization = ' ';
    // A space in any of the four reports nothing.
    std::uint8_t az_status = ' ';
    std::uint8_t el_status = ' ';
    std::uint8_t pol_status = ' ';
    std::uint8_t system_status = ' ';
    std::string satellite_number = "  ";

    bool near_satellite() const { return (satellite & 1) != 0; }
    bool no_satellite() const { return (satellite & 2) != 0; }
    bool autopol() const { return (polarization & 8) != 0; }
    // The polarization character less its base (40 with automatic polarization, else 32).
    int polarization_index() const { return polarization - (autopol() ? 40 : 32); }
    std::optional<unsigned> azimuth_count() const;
    std::optional<unsigned> elevation_count() const;
    std::optional<unsigned> polarizer_position() const;

    bool operator==(const StatusReply&) const = default;
};

struct NameReply {
    std::uint8_t address = default_address;
    std::string index = "01";
    std::string count = "00";
    std::string name = std::string(sat_name_width, ' ');

    // The number in the count field: leading spaces skipped, then the digits that follow;
    // 0 when none follow.
    int stored() const;

    bool operator==(const NameReply&) const = default;
};

struct IdReply {
    std::uint8_t address = default_address;
    std::string identity = "MX8100";

    bool operator==(const IdReply&) const = default;
};

using Reply = std::variant<StatusReply, NameReply, IdReply>;

// Each decoder needs the bytes up to ETX; what follows (ETX, checksum, extra bytes) is not read.
host::Result<StatusReply> decode_status(std::span<const std::uint8_t> bytes);
host::Result<NameReply> decode_name(std::span<const std::uint8_t> bytes);
host::Result<IdReply> decode_id(std::span<const std::uint8_t> bytes);
// The reply the command code calls for.
host::Result<Reply> decode_reply(char code, std::span<const std::uint8_t> bytes);

// The same, for replies kept as text.
inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline host::Result<StatusReply> decode_status(std::string_view s) {
    return decode_status(as_bytes(s));
}
inline host::Result<NameReply> decode_name(std::string_view s) {
    return decode_name(as_bytes(s));
}

// What a reply that stayed shorter than its length says: the controller is off line ("F" at
// offset 3, which is looked at first), it refused the command (NAK first), or nothing.
enum class ShortReply { silent, offline, refused };
ShortReply classify_short(std::span<const std::uint8_t> bytes);

// Whether the bytes are a well-formed reply to the command code; else why not: the length,
// STX, the code, ETX, the checksum.
host::Result<void> reply_well_formed(char code, std::span<const std::uint8_t> bytes);

// The controller's replies, whole. Fields are padded with spaces or cut to their widths.
Bytes encode(const StatusReply& r);
Bytes encode(const NameReply& r);
Bytes encode(const IdReply& r);
// NAK, address, code, ETX, checksum.
Bytes encode_refusal(std::uint8_t address, char code);
// STX, address, code, "F", ETX, checksum.
Bytes encode_offline(std::uint8_t address, char code);

// Whether the bytes are exactly the refusal or the off-line answer to the frame for (address,
// code): a short answer the controller has finished, after which nothing more comes.
bool is_whole_short_answer(std::span<const std::uint8_t> bytes, std::uint8_t address, char code);

}  // namespace protocol
