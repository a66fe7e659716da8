#pragma once
// Two-line element sets: the mean orbital elements that the space surveillance network
// publishes for each catalogued object, as two 69-column lines, optionally after a name line.
//
//   ISS (ZARYA)
//   1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927
//   2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537
//
// Each line ends with a checksum digit: the sum of its digits, a minus sign counting one, modulo
// ten. Fields are read by column; every one is checked for form and range, and a fault is
// reported with the line (1 for the first line of the set, the name line being line 0) and the
// column where the field starts.
#include <string>
#include <string_view>
#include <vector>

#include "host/core/result.h"

namespace pointing {

struct ElementSet {
    std::string name;  // empty when the set had no name line; printable ASCII only
    int catalog_number = 0;
    char classification = 'U';
    std::string designator;         // international designator, blank when not given
    int epoch_year = 0;             // four digits: 57 to 99 are 1957-1999, 00 to 56 are 2000-2056
    double epoch_day = 0.0;         // day of the year and its fraction, 1.0 at 0 h on 1 January
    double mean_motion_dot = 0.0;   // first derivative of the mean motion / 2, rev/day^2
    double mean_motion_ddot = 0.0;  // second derivative / 6, rev/day^3
    double bstar = 0.0;             // drag term, 1 / earth radii
    int element_number = 0;
    double inclination = 0.0;   // degrees
    double raan = 0.0;          // right ascension of the ascending node, degrees
    double eccentricity = 0.0;  // [0, 1)
    double arg_perigee = 0.0;   // degrees
    double mean_anomaly = 0.0;  // degrees
    double mean_motion = 0.0;   // revolutions per day
    int revolution = 0;         // at the epoch
};

// The set in text: two lines, or a name line and two lines ("0 " before a name is dropped).
// Line ends may be "\n" or "\r\n"; spaces after column 69 are allowed, anything else there is
// not. Blank lines before, between or after the lines are skipped.
host::Result<ElementSet> read_element_set(std::string_view text);

// Every set of a file of them, in order, as the catalogues publish them: each set with a name
// line before it or without. A fault names the line of the text (counting from 1) and the
// column; blank lines are skipped.
host::Result<std::vector<ElementSet>> read_element_file(std::string_view text);

// The two data lines alone.
host::Result<ElementSet> read_element_lines(std::string_view line1, std::string_view line2);

// The checksum digit a line of a set must end with: computed over its first 68 columns.
int element_line_checksum(std::string_view line);

}  // namespace pointing
