#pragma once
// The MX8100 controller as the PC sees it over its serial line: bytes in, reply bytes out, on
// a clock that the caller drives. Every reply byte carries the moment it has crossed the line
// (the reply delay, then 10 bits a byte at 7E1 at the configured rate), so a test can run the
// model in-process without real time and a program can write each byte when it is due.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "protocol/frame_reader.h"
#include "protocol/status_codes.h"
#include "sim/axis.h"
#include "sim/satellites.h"

namespace sim {

inline constexpr int max_count = 65535;
inline constexpr int default_rate = 500;  // counts per second, Auto moves and fast jogs
inline constexpr int default_baud = 2400;

// The status characters are the controller's own (protocol/status_codes.h).
namespace status = protocol::status;

// The polarizer's two-digit position.
inline constexpr int pol_h_position = 25;
inline constexpr int pol_v_position = 75;
inline constexpr int pol_max_position = 99;
inline constexpr int pol_near = 15;         // within this of H or V: "h" or "v"
inline constexpr int pol_toggle_rate = 25;  // counts per second between H and V
inline constexpr int pol_skew_step = 2;     // counts per skew command
inline constexpr int pol_skew_rate = 5;     // counts per second while skewing
inline constexpr int near_satellite = 200;  // counts on both axes: "near" a stored satellite
inline constexpr std::int64_t base_reply_delay_us = 5'000;  // the controller's turnaround
// The most bytes on their way out at once: half a minute of the line at 2400 bit/s. A PC that
// sends commands faster than the line carries the replies (or a TCP client that never reads)
// loses the oldest bytes beyond it, as a controller with a full transmit buffer would.
inline constexpr std::size_t max_queued_bytes = 8192;

struct ModelConfig {
    std::uint8_t address = 49;
    int baud = default_baud;
    int rate = default_rate;
    std::vector<Satellite> satellites = builtin_satellites();
};

enum class LineMode { normal, offline, silent, nak };
enum class AxisId { az, el };

class ControllerModel {
  public:
    explicit ControllerModel(ModelConfig config = {});

    // Bytes from the PC, received at now_us. Complete frames are answered at once: the reply
    // is queued to cross the line after the reply delay.
    void feed(std::span<const std::uint8_t> bytes, std::int64_t now_us);
    // When the next reply byte has crossed the line, if one is on its way.
    std::optional<std::int64_t> next_output_due() const;
    // The reply bytes that have crossed the line by now_us.
    std::vector<std::uint8_t> take_output(std::int64_t now_us);
    // Brings the drives up to now_us.
    void advance(std::int64_t now_us);
    // When a drive next stops by itself (an arrival, the end of a jog).
    std::optional<std::int64_t> next_motion_due() const;
    // The earlier of the two.
    std::optional<std::int64_t> next_due() const;
    // Forgets a frame half received and the reply bytes not yet sent (a new client, or one
    // that has gone), and gives their memory back.
    void reset_line();
    // Bytes waiting to go out, and the bytes dropped so far because too many were waiting.
    std::size_t queued_bytes() const { return out_.size(); }
    std::size_t dropped_bytes() const { return dropped_bytes_; }

    // Puts the dish at rest at these counts (a replay's last recorded state, for the model to
    // go on from).
    void place(int az, int el, int pol, std::int64_t now_us);

    // Faults and line conditions.
    void set_axis_fault(AxisId axis, int code, std::int64_t now_us);  // 0 clears
    void set_system_alarm(int code);                                  // 0 or 32 clears
    void set_line_mode(LineMode m) { line_mode_ = m; }
    void set_reply_delay_us(std::int64_t d) { reply_delay_us_ = d; }
    void set_extra_bytes(std::size_t n) { extra_bytes_ = n; }
    void set_truncate(std::optional<std::size_t> n) { truncate_ = n; }
    // A burst of n random bytes on the line, after what is already on its way.
    void send_noise(std::size_t n, std::int64_t now_us);
    // Clears every fault, alarm and line condition, and the noise still on its way (the
    // replies behind it come forward).
    void back_to_normal();
    // The controller starts again (its power or its reset button): every drive stops where it
    // is, the drive faults and the alarm clear, what was on its way out is lost, and for
    // start_up_us it hears nothing. The counts, the satellites and the line conditions stay.
    void restart(std::int64_t now_us, std::int64_t start_up_us);
    bool starting_up() const { return now_ < starting_until_us_; }

    // State, as the next reply would show it.
    const ModelConfig& config() const { return config_; }
    int az() const { return az_.position(); }
    int el() const { return el_.position(); }
    int pol() const { return pol_.position(); }
    const Axis& az_axis() const { return az_; }
    const Axis& el_axis() const { return el_; }
    bool auto_move() const { return auto_move_; }
    std::optional<std::size_t> auto_target() const { return auto_target_; }
    bool autopol() const { return autopol_; }
    int az_status() const;
    int el_status() const;
    int pol_status() const;
    int system_status() const { return system_alarm_; }
    int az_fault() const { return az_fault_; }
    int el_fault() const { return el_fault_; }
    // The polarization character: 32 + 8 x automatic polarization + index of H h V v blank.
    int pol_character() const;
    // The satellite shown: its index and the satellite character (space on it, bit 0 near it,
    // bit 1 none).
    std::optional<std::size_t> shown_satellite() const;
    int satellite_character() const;

    LineMode line_mode() const { return line_mode_; }
    std::int64_t reply_delay_us() const { return reply_delay_us_; }
    std::size_t extra_bytes() const { return extra_bytes_; }
    std::optional<std::size_t> truncate() const { return truncate_; }
    std::int64_t byte_time_us() const { return byte_time_us_; }

    struct Counters {
        std::size_t answered = 0;  // good frames answered in full
        std::size_t refused = 0;   // answered with NAK
        std::size_t offline = 0;   // answered with the off-line reply
        std::size_t unheard = 0;   // ours, but not answered (silent)
        std::size_t other_address = 0;
    };
    const Counters& counters() const { return counters_; }
    const protocol::FrameReader& reader() const { return reader_; }
    std::int64_t now_us() const { return now_; }

  private:
    struct Pending {
        std::int64_t at_us;
        std::uint8_t byte;
        bool noise;
    };
    using Bytes = std::vector<std::uint8_t>;

    void clock_to(std::int64_t now_us);
    void handle_frame(const Bytes& frame);
    // The reply to a frame addressed here with a good checksum; empty means NAK.
    Bytes answer(char code, std::span<const std::uint8_t> data);
    Bytes do_auto(std::span<const std::uint8_t> data);
    Bytes do_jog(std::span<const std::uint8_t> data);
    Bytes do_pol(std::span<const std::uint8_t> data);
    Bytes do_misc(std::span<const std::uint8_t> data);
    Bytes do_query_name(std::span<const std::uint8_t> data);
    Bytes status_reply(char code) const;
    void end_auto_move();
    void start_pol_move(int target, int speed, int motion);
    void send(Bytes reply);
    void queue_on_line(const Bytes& bytes, std::int64_t delay_us, bool noise = false);

    ModelConfig config_;
    std::int64_t byte_time_us_;
    std::int64_t now_ = 0;
    protocol::FrameReader reader_;
    std::deque<Pending> out_;
    std::size_t dropped_bytes_ = 0;

    Axis az_, el_, pol_;
    bool auto_move_ = false;
    std::optional<std::size_t> auto_target_;
    int pol_motion_ = status::none;  // the polarizer status while it moves
    bool autopol_ = false;
    int az_fault_ = 0, el_fault_ = 0;
    int system_alarm_ = status::none;

    std::int64_t starting_until_us_ = 0;  // after a restart, deaf until then
    LineMode line_mode_ = LineMode::normal;
    std::int64_t reply_delay_us_ = base_reply_delay_us;
    std::size_t extra_bytes_ = 0;
    std::optional<std::size_t> truncate_;
    std::minstd_rand noise_{20240601};
    Counters counters_;
};

// The code of a status text, for messages: "Jammed" for azimuth fault 41 and so on.
std::string axis_status_name(AxisId axis, int code);
std::string pol_status_name(int code);
std::string system_status_name(int code);

}  // namespace sim
