/*
 * Builds command frames and checks frames that arrive from elsewhere. Both directions share
 * calc_xor_checksum, and parameter_length is the table that fixes how long a frame of each code
 * must be. check_command stops at the first rule broken and hands over code and data once all of
 * them hold.
 */
#include "protocol/frames.h"

namespace protocol {
std::uint8_t calc_xor_checksum(const std::uint8_t* str, std::uint16_t lngth) {
    std::uint8_t sum = 0;
    for (std::uint16_t i = 0; i < lngth; ++i) sum ^= str[i];
    return sum;
}

std::vector<std::uint8_t> build_frame(std::uint8_t address_byte, char code, std::string_view data) {
    std::vector<std::uint8_t> frame;
    frame.reserve(data.size() + 5);
    frame.push_back(stx);
    frame.push_back(address_byte);
    frame.push_back(static_cast<std::uint8_t>(code));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(etx);
    // The sum is taken before it is appended, so it covers STX through ETX. A query to address 49
    // is 02 31 31 03 in hex, and its checksum is 01.
    frame.push_back(calc_xor_checksum(frame.data(), static_cast<std::uint16_t>(frame.size())));
    return frame;
}

std::optional<std::size_t> parameter_length(char code) {
    switch (code) {
        case cmd_query_id:
        case cmd_query:
            return 0;
        case cmd_auto:
            return 1 + 10;  // the polarization and the name
        case cmd_jog:
            return 6;  // direction, speed, four digits of duration
        case cmd_pol:
            return 1;
        case cmd_query_name:
        case cmd_misc:
            return 2;
        default:
            return std::nullopt;
    }
}

host::Result<CommandFrame> check_command(std::span<const std::uint8_t> f,
                                         std::uint8_t address_byte) {
    auto fault = [](std::string why) {
        return host::Result<CommandFrame>::failure(std::move(why));
    };
    if (f.size() < 5) return fault("too short for a frame");
    if (f[0] != stx) return fault("no STX first");
    if (f[1] != address_byte)
        return fault("for address " + std::to_string(f[1]) + ", not " +
                     std::to_string(address_byte));
    const char code = static_cast<char>(f[2]);
    const std::optional<std::size_t> n = parameter_length(code);
    if (!n) return fault("no such command code " + std::to_string(f[2]));
    // The 5 are STX, address, code, ETX and checksum, so a jog has 11 bytes. The exact size has to
    // be settled before the ETX is looked up at 3 + n.
    if (f.size() != 5 + *n)
        return fault(std::to_string(f.size()) + " bytes; command " + std::string(1, code) +
                     " has " + std::to_string(5 + *n));
    if (f[3 + *n] != etx) return fault("no ETX before the checksum");
    const auto sum = calc_xor_checksum(f.data(), static_cast<std::uint16_t>(f.size() - 1));
    if (f.back() != sum) return fault("a wrong checksum");
    CommandFrame c;
    c.code = code;
    for (std::size_t i = 3; i < 3 + *n; ++i) {
        // The range also shuts out STX and ETX as parameters, which a receiver cutting the stream
        // at those bytes would take for the frame's own.
        if (f[i] < 0x20 || f[i] > 0x7E)
            return fault("the parameter byte " + std::to_string(f[i]) + " is not printable");
        c.data += static_cast<char>(f[i]);
    }
    return c;
}

}  // namespace protocol
