#pragma once
// The orbit file mx8kpredict is given, whichever of its three kinds, told apart by content:
// the first line that is neither blank nor a comment ("#") starting with a date
// ("2027-01-31") is a pointing table's; one whose first word is a name of the 11-parameter
// layout (epoch, satellite, LM0, ...) is an 11-parameter file's; anything else is read as
// two-line element sets.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/core/result.h"
#include "pointing/eleven_parameters.h"
#include "pointing/look_angles.h"
#include "pointing/pointing_table.h"
#include "pointing/sgp4.h"

namespace predict {

enum class OrbitKind { elements, eleven_parameters, pointing_table };

struct Sample {
    bool known = false;      // false: outside a pointing table's span
    bool has_range = false;  // a pointing table has no range
    pointing::LookAngles angles;
    pointing::OrbitFault fault = pointing::OrbitFault::none;
};

class OrbitSource {
  public:
    // The source of the file's text; ":LINE: reason", ":LINE:COLUMN: reason" or ": reason" (the
    // file as a whole) when it is not valid or no set is called `sat` (ignoring case; with one
    // set in the file `sat` may be left empty).
    static host::Result<OrbitSource> read(std::string_view text, const std::string& sat);

    OrbitKind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    // The epoch of the elements or the parameters (a Julian date), or the table's first time.
    double epoch() const { return epoch_; }
    // A period within a tenth of a sidereal day of it.
    bool geostationary() const { return geostationary_; }

    Sample at(const pointing::GeodeticSite& site, double julian_date) const;

  private:
    OrbitSource() = default;

    OrbitKind kind_ = OrbitKind::elements;
    std::string name_;
    double epoch_ = 0.0;
    bool geostationary_ = false;
    std::variant<std::monostate, pointing::Orbit, pointing::ElevenParameters,
                 pointing::PointingTable>
        model_;
};

OrbitKind kind_of(std::string_view text);

}  // namespace predict
