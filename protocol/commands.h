#pragma once
// The commands the controller takes, as typed values: each builder lays out the parameter
// bytes of one command, so that no caller writes them by hand. A Command goes on the line
// through build_frame (frames.h), or through a session that frames it. The facts a frame
// port needs about a command taken from outside (does it move the axes, is it the stop, what
// to call it in a log) are here too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/frames.h"

namespace protocol {

// A command code and its parameter bytes.
struct Command {
    char code = cmd_query;
    std::string data;

    bool operator==(const Command&) const = default;
};

// The way a jog drives: east and west are the azimuth, down and up the elevation; none stops
// both axes (the stop is a jog of no axis).
enum class JogDirection : char { east = 'E', west = 'W', down = 'D', up = 'U', none = 'X' };
enum class JogSpeed : char { fast = 'F', slow = 'S' };
enum class DriveAxis : char { azimuth = 'A', elevation = 'E' };
// Where an Auto move leaves the polarizer: at H or V, where it is, or at the satellite's own.
enum class AutoPolarization : char { h = 'H', v = 'V', none = ' ', target = 'P' };
// The polarizer: to H or to V, or a skew step clockwise or counter-clockwise.
enum class PolarizerMove : char { h = 'H', v = 'V', skew_cw = 'C', skew_ccw = 'W' };

inline constexpr unsigned longest_jog_ms = 9999;
inline constexpr unsigned stop_duration_ms = 1000;

Command query_id();
Command query();
// The name stored at index (two digits: 123 is sent as "12"); index 1 also says how many
// names are stored.
Command query_name(unsigned index);
// The satellite's name is sent as its first 10 characters, padded with spaces.
Command auto_move(AutoPolarization pol, std::string_view satellite);
// The duration in milliseconds, four digits (a longer one is cut to its first four).
Command jog(JogDirection direction, JogSpeed speed, unsigned duration_ms);
// Both axes stop: a slow jog of no axis for 1 s.
Command stop();
Command polarizer(PolarizerMove move);
// The drive's fault is cleared.
Command reset_drive(DriveAxis axis);
// The polarizer's reset; automatic polarization on or off.
Command reset_polarizer();
Command autopolarization(bool on);
// Any two parameter bytes of the misc command (what a service engineer types).
Command misc(char first, char second);

// The whole frame of a command for the device address.
std::vector<std::uint8_t> build_frame(std::uint8_t address_byte, const Command& command);

// A jog, a stop, an Auto move or a drive reset: a command that takes the dish's axes.
bool moves_axes(char code, std::string_view data);
// The stop: the jog command for no axis.
bool is_stop(char code, std::string_view data);
// Query, Query_Id and Query_Name: commands that only ask.
bool is_query(char code);
// What a command does, for a log: "a jog W", "the stop", "Auto to ASTRA 1", ...
std::string command_name(char code, std::string_view data);

}  // namespace protocol
