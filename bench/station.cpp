/*
 * Sets up the station directory the daemon's benchmarks run against and starts the rotctld they
 * measure beside it.
 */
#include "bench/station.h"

#include <unistd.h>

#include "bench/results.h"
#include "pointing/site_file.h"

namespace bench {

pointing::SiteValues simulator_site() {
    pointing::SiteValues v;
    v.latitude = 50.00;
    v.longitude = 9.00;
    v.sightings[0] = {19.2, 30052, 15854};
    v.sightings[1] = {-15.0, 43500, 9045};
    return v;
}

void write_station(host::testing::TempDir& dir, int baud) {
    // The rate is written as quoted text: baud 9600 gives the fields -1,"1","9600","49","0100" and
    // a CR LF.
    dir.write("mx8kcfg.tab", "-1,\"1\",\"" + std::to_string(baud) + "\",\"49\",\"0100\"\r\n");
    dir.write("mx8k.site", pointing::format_site_file(simulator_site(), "the benchmark's station"));
}

std::unique_ptr<host::testing::ChildProcess> start_rotctld(int port) {
    require(::access("/usr/bin/rotctld", X_OK) == 0, "rotctld (libhamlib-utils) is needed");
    auto rotctld = std::make_unique<host::testing::ChildProcess>(
        "/usr/bin/rotctld",
        std::vector<std::string>{"-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port)},
        host::testing::ChildOptions(host::testing::Stream::null, host::testing::Stream::null,
                                    host::testing::Stream::null));
    bool up = false;
    // Fifty tries with 100 ms after each failure make the 5 s limit; the loop ends at the first
    // success.
    for (int i = 0; i < 50 && !up; ++i) {
        up = listening(port);
        if (!up) sleep_ms(100);
    }
    require(up, "rotctld did not listen");
    return rotctld;
}

}  // namespace bench
