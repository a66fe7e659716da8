#pragma once
// Degrees from counts and counts from degrees for one dish. Each sighting is located in the
// site's sky with the calculator's own geometry; per axis, the straight line through the two
// (count, angle) points turns a count into an angle and back. Azimuth is reported as on a
// compass (0 north, 90 east), elevation as computed.
#include <optional>
#include <string>

#include "host/core/result.h"
#include "pointing/count_line.h"
#include "pointing/site.h"

namespace pointing {

// Compass azimuths from min clockwise to max; min above max is a range through north.
struct AzimuthRange {
    double min = 0.0;
    double max = 360.0;
    bool contains(double compass) const;
    bool through_north() const { return min > max; }
};

struct ElevationRange {
    double min = 0.0;
    double max = 90.0;
    bool contains(double elevation) const { return elevation >= min && elevation <= max; }
};

struct Direction {
    double azimuth = 0.0;  // compass, [0, 360)
    double elevation = 0.0;
};

// Counts of one axis, both ends included.
struct CountSpan {
    double low = lowest_count;
    double high = highest_count;
};

// Whether the satellite of a sighting can have been seen from the site; else why not (it
// stands below the horizon). The site's latitude and longitude must be valid degrees.minutes.
host::Result<void> sighting_visible(const SiteValues& values, int index);

class SiteModel {
  public:
    // The model, or the reason there is none: the values give no usable lines (the same
    // satellite twice, a satellite below the horizon, the two sightings at the same count or
    // the same angle on an axis) or the park position lies outside the limits.
    static host::Result<SiteModel> build(const SiteValues& values);

    double latitude_deg() const { return lat_deg_; }
    double longitude_deg() const { return lon_deg_; }
    bool southern() const { return southern_; }
    // Where the satellite of a sighting stands.
    Direction sighting_direction(int index) const { return sighting_[index]; }

    double azimuth_at(double count) const;
    double elevation_at(double count) const { return el_line_.angle_at(count); }
    Direction direction_at(double az_count, double el_count) const {
        return {azimuth_at(az_count), elevation_at(el_count)};
    }

    // The count that points the azimuth axis at a compass azimuth, within the limits and the
    // counts 40 to 65000; of several, the one nearest from_count. Empty when there is none.
    std::optional<double> azimuth_count_for(double compass, double from_count) const;
    std::optional<double> elevation_count_for(double elevation) const;

    // The counts within 40 to 65000 that keep the elevation within its limits.
    CountSpan elevation_counts() const;
    // The unbroken span of counts within 40 to 65000 whose azimuths lie within the limits and
    // that holds `count` (a dish that turns more than once round has several); empty when the
    // count's azimuth lies outside the limits.
    std::optional<CountSpan> azimuth_counts_around(double count) const;

    const AzimuthRange& azimuth_range() const { return az_range_; }
    const ElevationRange& elevation_range() const { return el_range_; }
    std::optional<Direction> park() const { return park_; }
    double tolerance_deg() const { return tolerance_; }
    // The tolerance in counts of each axis.
    double azimuth_tolerance_counts() const;
    double elevation_tolerance_counts() const;
    double azimuth_degrees_per_count() const { return az_line_.degrees_per_count(); }
    double elevation_degrees_per_count() const { return el_line_.degrees_per_count(); }

  private:
    SiteModel(const CountLine& az, const CountLine& el) : az_line_(az), el_line_(el) {}

    CountLine az_line_;  // count to the geometry's azimuth, folded round the equator
    CountLine el_line_;
    double lat_deg_ = 0.0, lon_deg_ = 0.0;
    bool southern_ = false;
    Direction sighting_[2];
    AzimuthRange az_range_;
    ElevationRange el_range_;
    std::optional<Direction> park_;
    double tolerance_ = default_tolerance;
};

}  // namespace pointing
