/*
 * Lays out command frames, either into a caller's buffer through Builder or as a new vector in
 * build_frame. A formatter calls start, puts its parameters and calls finish, and the order
 * matters because the checksum covers what has been written so far.
 */
#include "protocol/frames.h"

#include <cctype>
#include <cstring>

#include "protocol/fields.h"

namespace protocol {
namespace {

// Appends bytes at offset lngth, advancing it.
struct Builder {
    std::uint8_t* str;
    // A reference to the caller's variable, so the frame's length is there when finish returns.
    // The buffer's size is not checked; the longest frame made this way, the auto command, takes
    // 16 bytes.
    std::uint16_t& lngth;

    void put(std::uint8_t b) { str[lngth++] = b; }
    void put_digits(unsigned value, std::size_t width) {
        for (char c : digits(value, width)) put(static_cast<std::uint8_t>(c));
    }
    void start(std::uint16_t addr, char code) {
        lngth = 0;
        put(stx);
        // The address goes out as one raw byte, its low eight bits: 49 is sent as 0x31.
        put(static_cast<std::uint8_t>(addr));
        put(static_cast<std::uint8_t>(code));
    }
    void finish() {
        put(etx);
        // Taken before it is appended, so the sum covers STX through ETX. For the query command to
        // address 49, the bytes 02 31 31 03 give 01.
        const std::uint8_t sum = calc_xor_checksum(str, lngth);
        put(sum);
    }
};

}  // namespace

std::uint8_t calc_xor_checksum(const std::uint8_t* str, std::uint16_t lngth) {
    std::uint8_t sum = 0;
    for (std::uint16_t i = 0; i < lngth; ++i) sum ^= str[i];
    return sum;
}

void format_query_id_cmnd(std::uint16_t addr, std::uint8_t* str, std::uint16_t& lngth) {
    Builder b{str, lngth};
    b.start(addr, cmd_query_id);
    b.finish();
}

void format_query_cmnd(std::uint16_t addr, std::uint8_t* str, std::uint16_t& lngth) {
    Builder b{str, lngth};
    b.start(addr, cmd_query);
    b.finish();
}

void format_query_name_cmnd(std::uint16_t addr, std::uint16_t sat_index, std::uint8_t* str,
                            std::uint16_t& lngth) {
    Builder b{str, lngth};
    b.start(addr, cmd_query_name);
    b.put_digits(sat_index, 2);
    b.finish();
}

void format_auto_cmnd(std::uint16_t addr, char pol, char* sat_name, std::uint8_t* str,
                      std::uint16_t& lngth) {
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char may hold.
    for (char* p = sat_name; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    const std::size_t len = std::strlen(sat_name);
    Builder b{str, lngth};
    b.start(addr, cmd_auto);
    b.put(static_cast<std::uint8_t>(pol));
    // The length test keeps the loop from reading past the terminator of a short name.
    for (std::size_t i = 0; i < 10; ++i)
        b.put(i < len ? static_cast<std::uint8_t>(sat_name[i]) : ' ');
    b.finish();
}

void format_jog_cmnd(std::uint16_t addr, char direction, char speed, std::uint16_t duration,
                     std::uint8_t* str, std::uint16_t& lngth) {
    Builder b{str, lngth};
    b.start(addr, cmd_jog);
    b.put(static_cast<std::uint8_t>(direction));
    b.put(static_cast<std::uint8_t>(speed));
    // A duration of 25 goes out as 0025, and 12345 is cut to 1234.
    b.put_digits(duration, 4);
    b.finish();
}

void format_pol_cmnd(std::uint16_t addr, char pol, std::uint8_t* str, std::uint16_t& lngth) {
    Builder b{str, lngth};
    b.start(addr, cmd_pol);
    b.put(static_cast<std::uint8_t>(pol));
    b.finish();
}

void format_misc_cmnd(std::uint16_t addr, char param1, char param2, std::uint8_t* str,
                      std::uint16_t& lngth) {
    Builder b{str, lngth};
    b.start(addr, cmd_misc);
    b.put(static_cast<std::uint8_t>(param1));
    b.put(static_cast<std::uint8_t>(param2));
    b.finish();
}

std::vector<std::uint8_t> build_frame(std::uint8_t address_byte, char code, std::string_view data) {
    std::vector<std::uint8_t> frame;
    // The five extra bytes are STX, address, code, ETX and checksum.
    frame.reserve(data.size() + 5);
    frame.push_back(stx);
    frame.push_back(address_byte);
    frame.push_back(static_cast<std::uint8_t>(code));
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(etx);
    frame.push_back(calc_xor_checksum(frame.data(), static_cast<std::uint16_t>(frame.size())));
    return frame;
}

}  // namespace protocol
