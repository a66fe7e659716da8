#pragma once
// The texts of the calculator: labels of the data area, help texts of the message area, the
// error and closing messages. Help lines end with '\n' where the next line begins; trailing
// spaces are part of the text.
#include <array>
#include <string_view>

namespace dishcal {

inline constexpr std::string_view banner = "DISHCAL - MX8100 antenna calibration calculator";

// Rows of the data area (screen row = area row + 2) and the column of values.
inline constexpr int value_col = 30;
inline constexpr int row_ant_lat = 1, row_ant_lon = 2;
inline constexpr int row_sat1_lon = 4, row_sat1_azim = 5, row_sat1_elev = 6;
inline constexpr int row_sat2_lon = 8, row_sat2_azim = 9, row_sat2_elev = 10;
inline constexpr int row_first_result = 12;  // six results on rows 12 to 17

struct Label {
    int row;
    std::string_view text;
};

inline constexpr std::array<Label, 14> labels{{
    {1, "Antenna Latitude:"},
    {2, "Antenna Longitude:"},
    {4, "Satellite 1 Longitude:"},
    {5, "Satellite 1 Azimuth Count:"},
    {6, "Satellite 1 Elevation Count:"},
    {8, "Satellite 2 Longitude:"},
    {9, "Satellite 2 Azimuth Count:"},
    {10, "Satellite 2 Elevation Count:"},
    {12, "Display Az Gain:"},
    {13, "Display Az Offset:"},
    {14, "Display El Gain:"},
    {15, "Display El Offset:"},
    {16, "Azim Constant:"},
    {17, "Elev Constant:"},
}};

// The label of a data-area row, or an empty text for a row without one.
constexpr std::string_view label_of(int row) {
    for (const Label& l : labels)
        if (l.row == row) return l.text;
    return {};
}

inline constexpr std::string_view ant_lat_msg =
    "Enter the antenna latitude as 'SDD.MM', where S is an optional sign \n"
    "('+' or '-'), DD are degrees (0 - 90), and MM are minutes (00 - 59).  The \n"
    "sign convention is positive for NORTH latitude and negative for SOUTH \n"
    "latitudes.  All locations in the USA have NORTH latitude.";

inline constexpr std::string_view ant_lon_msg =
    "Enter the antenna longitude as 'SDDD.MM', where S is the optional sign \n"
    "('+' or '-'), DDD are degrees (0 - 180), and MM are minutes (00 - 59).\n"
    "The sign convention is positive for EAST longitude and negative for \n"
    "WEST longitude.  All locations in the USA have WEST longitude. ";

inline constexpr std::string_view sat_lon_msg =
    "Enter the satellite longitude as 'SDDD.T', where S is an optional sign \n"
    "('+' or '-'), DDD are degrees (0 - 180), and T are tenths of degrees \n"
    "(0 - 9).  The sign convention is positive for satellites stationed at \n"
    "east longitudes and negative for satellites stationed at west longitudes.\n"
    "All satellites visible from the USA are at WEST longitudes.";

inline constexpr std::string_view sat_azim_msg =
    "Enter the azimuth count value where the satellite was located.  This \n"
    "value can vary from 40 to 65000. ";

inline constexpr std::string_view sat_elev_msg =
    "Enter the elevation count value where the satellite was located.  This \n"
    "value can vary from 40 to 65000. ";

inline constexpr std::string_view terminate_msg =
    "Enter the azimuth and elevation Display Gains, Display Offsets, and \n"
    "Constants into the MX8100C via CONFIG mode.  Note that the Azim Constant \n"
    "is optional - please see the manual.  If any of these quantities are \n"
    "negative an error has occurred. \n";

// The two ways a calculation fails, written as they stand into the cleared data area.
inline constexpr std::string_view error1_msg =
    "\n Error 1\n*** Choose satellites with more seperation !!!!\n";
inline constexpr std::string_view error2_msg =
    "\n Error 2\n*** Choose at least one different satellite !!!!\n";

}  // namespace dishcal
