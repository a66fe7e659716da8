// The orbit models' cost: a day of one-second steps (86 401 positions, each turned into look
// angles from a site), for a low satellite (SGP4), a geostationary one in inclined orbit near
// the 24-hour resonance (SDP4 with its integrator) and an 11-parameter ephemeris, on elements
// two weeks old as a station would use them. Processor time of the whole day, the best and the
// median of seven runs, each on a fresh model.
//
// Prints "RESULT name value" lines; scripts/bench makes the tables of them.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pointing/eleven_parameters.h"
#include "pointing/look_angles.h"
#include "pointing/sgp4.h"
#include "pointing/two_line_elements.h"

namespace {

double cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One day's run: the sum of the elevations, so that nothing is left uncomputed.
using DayRun = std::function<double()>;

void measure(const std::string& name, const DayRun& day) {
    std::vector<double> ms;
    double check = 0.0;
    for (int k = 0; k < 7; ++k) {
        const double start = cpu_ms();
        check += day();
        ms.push_back(cpu_ms() - start);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("RESULT orbit_%s_best_ms %.3f\n", name.c_str(), ms.front());
    std::printf("RESULT orbit_%s_median_ms %.3f\n", name.c_str(), ms[ms.size() / 2]);
    std::printf("RESULT orbit_%s_steps 86401\n", name.c_str());
    std::fprintf(stderr, "%s: elevation sum %.6f\n", name.c_str(), check);
}

constexpr int seconds_a_day = 86400;
constexpr double two_weeks_min = 14.0 * 1440.0;

DayRun elements_day(const char* line1, const char* line2, const pointing::GeodeticSite& site) {
    const auto set = pointing::read_element_lines(line1, line2);
    if (!set) {
        std::fprintf(stderr, "orbit_runs: %s\n", set.reason().c_str());
        std::exit(1);
    }
    return [set = *set, site] {
        const auto orbit = pointing::Orbit::from(set);
        double sum = 0.0;
        for (int s = 0; s <= seconds_a_day; ++s) {
            const double minutes = two_weeks_min + s / 60.0;
            const pointing::OrbitState state = orbit->at(minutes);
            sum += pointing::look_angles(site, state, orbit->epoch_julian_date() + minutes / 1440.0)
                       .elevation;
        }
        return sum;
    };
}

}  // namespace

int main() {
    const pointing::GeodeticSite site{45.0, 150.0, 0.1};
    measure("near_earth",
            elements_day("1 25544U 98067A   08264.51782528 -.00002182  00000-0 -11606-4 0  2927",
                         "2 25544  51.6416 247.4627 0006703 130.5360 325.0288 15.72125391563537",
                         site));
    measure("geostationary",
            elements_day("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
                         "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119",
                         site));
    pointing::ElevenParameters p;
    p.epoch = 2461406.5;
    p.lm0 = 150.5, p.lm1 = 0.002, p.lonc = 0.05, p.lons = -0.03, p.latc = 1.2, p.lats = 2.5;
    measure("eleven_parameters", [&] {
        double sum = 0.0;
        for (int s = 0; s <= seconds_a_day; ++s)
            sum += pointing::look_angles(site, p, p.epoch + 14.0 + s / 86400.0).elevation;
        return sum;
    });
    return 0;
}
