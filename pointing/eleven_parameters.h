#pragma once
// Intelsat's 11-parameter ephemeris of a geostationary satellite: the satellite's east
// longitude, geocentric latitude and radius as closed-form functions of the time since the
// epoch, fitted by the operator and published daily for each of its satellites. The model is
// the one of Intelsat Earth Station Standard IESS-412 (Rev. 2), "Intelsat 11-Parameter
// Ephemeris", also given as Recommendation ITU-R S.1525. With t the days since the epoch and
// W t the angle the earth turns against the stars in that time (W = 360.98564736629 degrees
// a day):
//
//   longitude = LM0 + LM1 t + LM2 t^2 + (LONC + LONC1 t) cos(W t) + (LONS + LONS1 t) sin(W t)
//   latitude  =                          (LATC + LATC1 t) cos(W t) + (LATS + LATS1 t) sin(W t)
//   radius    = Rs (1 - 2/3 (LM1 + 2 LM2 t) / W)
//             + Rs pi/360 ((LONC + LONC1 t) sin(W t) - (LONS + LONS1 t) cos(W t))
//
// with Rs = 42164.57 km, the radius of the synchronous orbit. The radius follows from the
// longitude's terms as for a Keplerian orbit: a drift D degrees a day against the earth is a
// mean motion W + D, so a semi-major axis Rs (W / (W + D))^(2/3); an eccentricity e swings the
// longitude by 2e sin M about its mean and the radius by -e cos M, M the mean anomaly.
//
// The file, in a layout of this program's own (one parameter a line, any order, each once):
//
//   # comments and blank lines are skipped
//   satellite IS-TEST           optional, printable ASCII
//   epoch 2027-01-01T00:00:00Z  UTC
//   LM0 342.0                   degrees east
//   LM1 0.002                   degrees a day
//   LM2 1e-5                    degrees a day squared
//   LONC 0.05  LONC1 0.001  LONS -0.03  LONS1 0.0005    each on a line of its own: degrees,
//   LATC 1.2   LATC1 -0.002 LATS 2.5    LATS1 0.001     and degrees a day for the "1" terms
//
// A name and its value are separated by spaces, "=" or ":"; names are not case-sensitive.
#include <array>
#include <string>
#include <string_view>

#include "host/core/result.h"
#include "pointing/look_angles.h"

namespace pointing {

struct ElevenParameters {
    std::string name;
    double epoch = 0.0;  // Julian date, UTC
    double lm0 = 0, lm1 = 0, lm2 = 0;
    double lonc = 0, lonc1 = 0, lons = 0, lons1 = 0;
    double latc = 0, latc1 = 0, lats = 0, lats1 = 0;
};

// The parameters of a file in the layout above; a fault names the line ("line 4: ...") or,
// for a parameter missing, the file as a whole.
host::Result<ElevenParameters> read_eleven_parameters(std::string_view text);

struct SatellitePlace {
    double longitude = 0.0;  // degrees east, [0, 360)
    double latitude = 0.0;   // geocentric, degrees
    double radius = 0.0;     // km from the earth's centre
};

SatellitePlace place_at(const ElevenParameters& p, double julian_date);

// The place in the earth-fixed frame, km.
std::array<double, 3> earth_fixed(const SatellitePlace& place);

// The look angles from the site; the range rate from the places a second before and after.
LookAngles look_angles(const GeodeticSite& site, const ElevenParameters& p, double julian_date);

}  // namespace pointing
