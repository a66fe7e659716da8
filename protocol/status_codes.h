#pragma once
// The four status characters of a status reply (azimuth, elevation, polarizer, system) and
// what their codes mean. A space (32) in any of them reports nothing. The texts the operator
// sees for them are in status_texts.h.
#include <optional>

namespace protocol {

namespace status {
inline constexpr int none = 32;

// An axis. East and down are the lower end of an axis's counts, west and up the upper end.
inline constexpr int east_limit = 34, down_limit = 34;
inline constexpr int west_limit = 35, up_limit = 35;
inline constexpr int move_east = 36, move_down = 36;
inline constexpr int move_west = 37, move_up = 37;
inline constexpr int auto_move = 39;
// The axis's drive faults.
inline constexpr int runaway = 40, jammed = 41, limit_fault = 42;
inline constexpr int overcurrent_1 = 45, overcurrent_2 = 46, overcurrent_3 = 47;
inline constexpr int first_fault = 40, last_fault = 47;

// The polarizer while it moves.
inline constexpr int cw_jog = 33, ccw_jog = 34, toggle = 35;

// The system alarms.
inline constexpr int low_battery = 33, azimuth_drive = 34, elevation_drive = 35;
inline constexpr int azimuth_count = 36, elevation_count = 37;
inline constexpr int azimuth_limit = 38, elevation_limit = 39, az_el_flag = 40;
inline constexpr int azimuth_slow = 41, elevation_slow = 42, comm_port = 43;
inline constexpr int first_alarm = 33, last_alarm = 43;
}  // namespace status

// What an axis status says. Every code from 40 up is read as a drive fault, those the
// controller has and any other.
constexpr bool axis_moving(int code) {
    return code == status::move_east || code == status::move_west || code == status::auto_move;
}
constexpr bool axis_at_limit(int code) {
    return code == status::east_limit || code == status::west_limit;
}
constexpr bool axis_fault(int code) {
    return code >= status::first_fault;
}
// Which end a moving or stopped axis goes to or stands at: -1 east or down (the counts fall),
// +1 west or up (they rise), 0 neither (standing, an Auto move, a fault).
constexpr int axis_way(int code) {
    if (code == status::move_east || code == status::east_limit) return -1;
    if (code == status::move_west || code == status::west_limit) return 1;
    return 0;
}

// Any system status but a space is an alarm.
constexpr bool system_alarm(int code) {
    return code != status::none;
}

// The axes a system alarm concerns. A drive, count, limit or slow alarm names its axis; the
// Az/El flag both; Low Battery (the memory back-up) and Comm Port (the controller's other
// serial port) neither. Nothing for a code the controller does not have.
struct AlarmAxes {
    bool azimuth = false, elevation = false;
};
constexpr std::optional<AlarmAxes> alarm_axes(int code) {
    switch (code) {
        case status::low_battery:
        case status::comm_port:
            return AlarmAxes{false, false};
        case status::azimuth_drive:
        case status::azimuth_count:
        case status::azimuth_limit:
        case status::azimuth_slow:
            return AlarmAxes{true, false};
        case status::elevation_drive:
        case status::elevation_count:
        case status::elevation_limit:
        case status::elevation_slow:
            return AlarmAxes{false, true};
        case status::az_el_flag:
            return AlarmAxes{true, true};
        default:
            return std::nullopt;
    }
}

}  // namespace protocol
