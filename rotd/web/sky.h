#pragma once
// The site's sky as the web page draws it: where the dish can reach (from the count limits
// and the site file's limits), the geostationary arc it can see, and the satellites by name.
// The controller stores names, not positions: a satellite stands where the dish was last seen
// ON SATELLITE on it (remembered in a file beside the site file), else at the longitude the
// site file gives it.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pointing/site.h"
#include "pointing/site_model.h"
#include "protocol/replies.h"

namespace rotd::web {

class Sky {
  public:
    Sky(const pointing::SiteModel& site, std::string site_name,
        std::vector<pointing::NamedSatellite> named, std::optional<double> beam_width,
        std::string seen_file);

    // A checked status at the compass direction given: when it shows the dish on a stored
    // satellite, that satellite is remembered there. True when the sky changed.
    bool observe(const protocol::StatusReply& s, pointing::Direction at);
    // The names the controller stores, by number from 1 (spaces trimmed). True on a change.
    bool set_stored(std::vector<std::string> names);

    nlohmann::json json() const;
    // Where a stored satellite (by its number) or a named one stands, when known.
    std::optional<pointing::Direction> satellite(int number) const;
    // A geostationary satellite at the orbital longitude, when above the horizon.
    std::optional<pointing::Direction> geostationary(double longitude) const;
    // The file could not be read or written: why (for the log), once.
    std::string take_file_fault() { return std::exchange(file_fault_, {}); }

  private:
    struct Entry {
        int number = 0;  // the controller's, 0 for a satellite only the site file names
        std::string name;
        std::optional<pointing::Direction> seen;
        std::optional<double> longitude;  // the site file's
    };
    std::vector<Entry> entries() const;
    void load();
    void save();

    const pointing::SiteModel& site_;
    std::string site_name_;
    std::vector<pointing::NamedSatellite> named_;
    std::optional<double> beam_;
    std::string seen_file_;
    std::vector<std::string> stored_;
    std::map<std::string, pointing::Direction> seen_;  // by name
    std::map<std::string, int> seen_number_;
    std::string file_fault_;
};

}  // namespace rotd::web
