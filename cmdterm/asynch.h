#pragma once
// The asynchronous communications kit of the terminal: ports 1 to 8 with a receive queue, a
// line set up from an option record, characters written and read one call at a time, and a
// status word for what went wrong on the line. It is carried out over the platform's serial
// devices: the receive queue is the device's receive buffer, filled by the event pump while
// the program waits; written bytes go to the device at once.
//
// Opening is split in two. open_a2 checks its arguments, reserves the queues and opens the
// device at the kit's start-up rate (9600), so that a missing, busy or forbidden device is
// reported by open_a2 itself. setop_a2 checks the option record and then programs the line;
// for a rate other than the one the device is open at, it opens the device again at that rate
// (the device's settings are fixed when it is opened), unless the port can change its rate
// while open, as a network port does.
//
// Result codes. The kit's own refusals:
//   open_a2   2 port not 1 to 8, 114 receive queue under 8 bytes, 124 transmit queue under 8
//             bytes, 134 first further option not 0 to 7, 11 no memory for the queues
//   setop_a2  14 rate not in baud_table, 24 parity not 0 to 2, 34 data bits not 5 to 8,
//             44 stop bits not 1 or 2, 54 64 74 84 94 the five yes-or-no fields in record order
//             not 0 or 1, 104 break time not 1 to 255
// and those of the driver underneath (error_text() says more, with the system's reason):
//   201 no such device          202 not a serial device       203 in use by another program
//   204 permission denied       205 device refuses the setting 206 input/output error
//   207 the device hung up      208 no device for this port on this machine (ports 3 to 8)
//   209 port already open       210 port not open
//   211 a line format the device does not carry (it carries 7 data bits, even parity, 1 stop
//       bit, no flow control, no bit forcing)
//   212 a port name that names nothing (MX8K_COM1 set but empty, a malformed address, an
//       unknown host); a network port where nothing answers is 201
//   221 to 227 and 232 as 201 to 207 and 212, when setop_a2 opens the device again at the
//       new rate
//
// Status word bits: 0x10 parity error, 0x20 overrun (the device's, or a full receive queue),
// 0x40 framing error, 0x80 break received, and the driver's own 0x01 the device hung up (an
// adapter pulled out, the other end of a pseudo-terminal closed), 0x02 a read failed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/core/event_pump.h"
#include "host/serial/serial_port.h"
#include "host/term/platform.h"

namespace cmdterm {

struct option_rec {
    std::int16_t baud_rate = 0;
    std::int16_t parity = 0;
    std::int16_t data_bits = 0;
    std::int16_t stop_bits = 0;
    std::int16_t remote_flow_ctrl = 0;
    std::int16_t local_flow_ctrl = 0;
    std::int16_t bit_trimming = 0;
    std::int16_t bit_forcing = 0;
    std::int16_t require_cts = 0;
    std::int16_t break_time = 0;
};

inline constexpr std::array<std::int16_t, 9> baud_table = {110,  150,  300,  600,  1200,
                                                           2400, 4800, 9600, 19200};

namespace asynch_code {
inline constexpr int ok = 0;
inline constexpr int bad_port = 2;
inline constexpr int no_memory = 11;
inline constexpr int bad_rx_size = 114;
inline constexpr int bad_tx_size = 124;
inline constexpr int bad_option = 134;
inline constexpr int bad_rate = 14;
inline constexpr int bad_parity = 24;
inline constexpr int bad_data_bits = 34;
inline constexpr int bad_stop_bits = 44;
inline constexpr int bad_remote_flow_ctrl = 54;
inline constexpr int bad_local_flow_ctrl = 64;
inline constexpr int bad_bit_trimming = 74;
inline constexpr int bad_bit_forcing = 84;
inline constexpr int bad_require_cts = 94;
inline constexpr int bad_break_time = 104;

inline constexpr int device_fault_base = 200;  // + host::SerialFault, when opening
inline constexpr int no_such_port = 208;
inline constexpr int already_open = 209;
inline constexpr int not_open = 210;
inline constexpr int format_not_carried = 211;
inline constexpr int reopen_fault_base = 220;  // + host::SerialFault, when reopening
inline constexpr int bad_name_fault = 12;      // + either base

// rdch_a1
inline constexpr int status_only = 1;  // a receive error is reported; no character taken
inline constexpr int nothing_waiting = 10;
}  // namespace asynch_code

namespace line_status {
inline constexpr std::uint16_t hang_up = 0x01;
inline constexpr std::uint16_t read_failed = 0x02;
inline constexpr std::uint16_t parity = 0x10;
inline constexpr std::uint16_t overrun = 0x20;
inline constexpr std::uint16_t framing = 0x40;
inline constexpr std::uint16_t brk = 0x80;
inline constexpr std::uint16_t error_mask = 0xF3;
}  // namespace line_status

class Asynch {
  public:
    static constexpr int max_port = 8;
    static constexpr int start_up_rate = 9600;
    // What the kit has for the queues of all its open ports together.
    static constexpr std::size_t default_queue_memory = 64 * 1024;

    Asynch(host::EventPump& pump, host::SerialOpener& opener,
           std::size_t queue_memory = default_queue_memory);
    ~Asynch();
    Asynch(const Asynch&) = delete;
    Asynch& operator=(const Asynch&) = delete;

    int open_a2(int port, int rx_size, int tx_size, int option1, int option2);
    int setop_a2(int port, const option_rec& options);
    // Sends count bytes; written is how many the device took.
    int wrtst_a1(int port, std::uint16_t count, const std::uint8_t* bytes, std::uint16_t& written);
    // Result 0: ch is the next received character and count the characters still waiting.
    // Result 1: a receive error is reported in status and no character is taken (the
    // characters waiting come with the next calls). Result 10: nothing is waiting. The status
    // word is stored in every case and cleared by the call.
    int rdch_a1(int port, std::uint8_t& ch, std::uint16_t& count, std::uint16_t& status);
    int close_a2(int port);

    // Whether rdch_a1 has something to give: a character or a receive error. Never blocks.
    bool input_waiting(int port);
    // The reason for the last driver failure on a port (one line for the user), or "".
    std::string error_text(int port) const;
    // When the last status word's hang-up bit stands for more than a hang-up (a server that
    // said the port is in use, or that it cannot open its device, and closed the connection):
    // the driver's reason, once; else "".
    std::string take_hang_up_reason(int port);

  private:
    struct Port;
    Port* open_port(int port) const;
    int device_fault(int base, int port, const host::SerialError& e);
    void collect_status(int port, Port& p);

    host::EventPump& pump_;
    host::SerialOpener& opener_;
    std::size_t queue_memory_free_;
    std::array<std::unique_ptr<Port>, max_port> ports_;
    std::array<std::string, max_port> errors_;
    std::array<std::string, max_port> hang_up_reasons_;
};

}  // namespace cmdterm
