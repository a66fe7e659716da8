#pragma once
// The controller's command frames: STX, the device address, a command code, 0 to 11 parameter
// bytes, ETX and an XOR checksum of everything before it. No length byte, no escaping. The
// replies, laid out the same way, are in replies.h.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.h"

namespace protocol {

inline constexpr std::uint8_t stx = 0x02;
inline constexpr std::uint8_t etx = 0x03;
inline constexpr std::uint8_t nak = 0x15;

inline constexpr std::uint16_t default_address = 49;
inline constexpr std::uint16_t lowest_address = 49;
inline constexpr std::uint16_t highest_address = 111;

// Command codes.
inline constexpr char cmd_query_id = '0';
inline constexpr char cmd_query = '1';
inline constexpr char cmd_auto = '2';
inline constexpr char cmd_jog = '3';
inline constexpr char cmd_pol = '4';
inline constexpr char cmd_query_name = '5';
inline constexpr char cmd_misc = '6';

// The frame buffer of the terminal and its size.
inline constexpr std::size_t frame_buffer_size = 100;

// 0 for an empty buffer, otherwise the XOR of the first lngth bytes.
std::uint8_t calc_xor_checksum(const std::uint8_t* str, std::uint16_t lngth);

// A whole frame from an address byte, a command code and its parameter bytes (commands.h lays
// them out).
std::vector<std::uint8_t> build_frame(std::uint8_t address_byte, char code, std::string_view data);

// The number of parameter bytes a command code takes; nothing for a code the controller does
// not have.
std::optional<std::size_t> parameter_length(char code);

// A command frame taken apart, once check_command has found it well formed.
struct CommandFrame {
    char code = cmd_query;
    std::string data;  // the parameter bytes
};

// A command frame judged before it is let onto the line (frames from outside: the network
// daemon's frame clients). Well formed means: STX, the address asked for, a command code the
// controller has, exactly as many parameter bytes as that code takes, each a printable
// character (0x20 to 0x7E), ETX, and the checksum. Otherwise the reason, for a log.
host::Result<CommandFrame> check_command(std::span<const std::uint8_t> frame,
                                         std::uint8_t address_byte);

// Where one reply ends and the next begins in a stream of received bytes: a reply ends with
// ETX and exactly one byte after it, its checksum.
class ReplySeparator {
  public:
    // Before a byte is shown: true when it begins a new reply (a line break comes first).
    bool starts_new_reply() {
        if (rcv_etx_found == 1 && ++rcv_etx_cnt >= 2) {
            rcv_etx_found = 0;
            return true;
        }
        return false;
    }
    // After the byte is shown.
    void shown(std::uint8_t byte) {
        if (byte == etx) {
            rcv_etx_found = 1;
            rcv_etx_cnt = 0;
        }
    }

    int rcv_etx_found = 0;
    int rcv_etx_cnt = 0;
};

}  // namespace protocol
