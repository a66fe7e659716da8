#pragma once
// What the daemon's benchmarks set up alike: a station directory for the simulator's dish, and
// Hamlib's rotctld on its dummy rotator, the peer the daemon is measured beside.
#include <memory>
#include <string>

#include "host/testing/child_process.h"
#include "host/testing/temp_dir.h"
#include "pointing/site.h"

namespace bench {

// The simulator's dish, near 50 N, 9 E, as its two sightings give it.
pointing::SiteValues simulator_site();

// mx8kcfg.tab (port 1 at the data rate, address 49) and mx8k.site for the simulator's dish.
void write_station(host::testing::TempDir& dir, int baud);

// rotctld -m 1 on 127.0.0.1:port, once it listens. Throws std::runtime_error when rotctld is
// not installed or does not listen within 5 s.
std::unique_ptr<host::testing::ChildProcess> start_rotctld(int port);

}  // namespace bench
