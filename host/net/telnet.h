#pragma once
// The Telnet byte stream: data with IAC (0xFF) doubled, commands of two or three bytes, and
// subnegotiations "IAC SB option ... IAC SE". The parser takes the stream as it arrives, in
// pieces of any size, and keeps its place between them. Pure: no descriptors.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace host::telnet {

inline constexpr std::uint8_t se = 240, nop = 241, sb = 250, will = 251, wont = 252, do_ = 253,
                              dont = 254, iac = 255;
inline constexpr std::uint8_t opt_binary = 0, opt_echo = 1, opt_sga = 3, opt_com_port = 44;

// A subnegotiation longer than this is not one any server of ours sends: it is dropped.
inline constexpr std::size_t max_subnegotiation = 64;

class Handler {
  public:
    virtual ~Handler() = default;
    // Data bytes, IAC doubling undone.
    virtual void data(std::span<const std::uint8_t> bytes) = 0;
    // WILL, WONT, DO or DONT with its option.
    virtual void negotiation(std::uint8_t verb, std::uint8_t option) = 0;
    // A whole subnegotiation: the option and what stands between it and IAC SE, undoubled.
    virtual void subnegotiation(std::uint8_t option, std::span<const std::uint8_t> body) = 0;
    // Any other two-byte command (NOP, a break, ...), and a malformed sequence (a
    // subnegotiation cut off or too long): the bytes as they came, for the trace.
    virtual void other(std::span<const std::uint8_t> bytes) = 0;
};

class Parser {
  public:
    void feed(std::span<const std::uint8_t> bytes, Handler& h);

  private:
    enum class State { data, iac, verb, sb_option, sb_body, sb_iac };
    State state_ = State::data;
    std::uint8_t verb_ = 0;
    std::uint8_t sb_option_ = 0;
    bool sb_too_long_ = false;
    std::vector<std::uint8_t> sb_;
};

// Appends data to out with every IAC doubled.
void append_escaped(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);

}  // namespace host::telnet
