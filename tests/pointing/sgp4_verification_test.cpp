// The orbit model against the published verification run: every satellite of SGP4-VER.TLE at
// every time of tcppver.out (position km, velocity km/s), as Debian's python3-sgp4 ships them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pointing/sgp4.h"

namespace pointing {
namespace {

namespace fs = std::filesystem;

// Where the package puts the files, or the folder SGP4_VERIFICATION_DIR names instead.
fs::path verification_dir() {
    const char* dir = std::getenv("SGP4_VERIFICATION_DIR");
    const fs::path p = dir ? fs::path(dir) : fs::path("/usr/lib/python3/dist-packages/sgp4");
    std::error_code ec;
    if (fs::exists(p / "SGP4-VER.TLE", ec) && fs::exists(p / "tcppver.out", ec)) return p;
    return {};
}

struct Case {
    std::string line1, line2;
    double start = 0, stop = 0, step = 0;  // minutes, after column 69 of line 2
};

struct Row {
    double t;
    double r[3], v[3];
};

struct Block {
    int catalog = 0;
    std::vector<Row> rows;
};

std::vector<Case> read_cases(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("1 ", 0) == 0) {
            cases.push_back({line, "", 0, 0, 0});
        } else if (line.rfind("2 ", 0) == 0 && !cases.empty() && line.size() > 69) {
            cases.back().line2 = line.substr(0, 69);
            std::istringstream rest(line.substr(69));
            rest >> cases.back().start >> cases.back().stop >> cases.back().step;
        }
    }
    return cases;
}

std::vector<Block> read_blocks(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Block> blocks;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("xx") != std::string::npos) {
            blocks.push_back({std::atoi(line.c_str()), {}});
            continue;
        }
        Row row{};
        if (!blocks.empty() &&
            std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &row.t, &row.r[0], &row.r[1],
                        &row.r[2], &row.v[0], &row.v[1], &row.v[2]) == 7) {
            blocks.back().rows.push_back(row);
        }
    }
    return blocks;
}

// The runs that end early, with the model's reason, and the time at which they end: the next
// time of the run after the last one printed (the reference prints its time-0 line even when
// the model refuses the elements at once).
struct Ending {
    int catalog;
    double after;  // the reference's last time before the fault; -1 for the time-0 fault
    OrbitFault fault;
};
const Ending endings[] = {
    {22312, 474.2028672, OrbitFault::eccentricity},  // drag takes the eccentricity below zero
    {28350, 1440.0, OrbitFault::eccentricity},
    {28872, 50.0, OrbitFault::decayed},
    {29141, 420.0, OrbitFault::decayed},
    {33333, 20.0, OrbitFault::semi_latus_rectum},
    {33334, -1.0, OrbitFault::perturbed_eccentricity},
    {20413, 1844340.0, OrbitFault::decayed},
};

TEST(Sgp4Verification, EverySatelliteAtEveryTimeOfThePublishedRun) {
    const fs::path dir = verification_dir();
    if (dir.empty()) {
        const char* ci = std::getenv("CI");
        const std::string why =
            "needs SGP4-VER.TLE and tcppver.out from Debian's python3-sgp4 package "
            "(apt-get install python3-sgp4), or SGP4_VERIFICATION_DIR naming their folder";
        if (ci && std::string(ci) == "true") FAIL() << why;
        GTEST_SKIP() << why;
    }
    const std::vector<Case> cases = read_cases(dir / "SGP4-VER.TLE");
    const std::vector<Block> blocks = read_blocks(dir / "tcppver.out");
    ASSERT_EQ(cases.size(), 33u);
    ASSERT_EQ(blocks.size(), cases.size());

    double worst_r = 0, worst_v = 0;
    int worst_r_catalog = 0, worst_v_catalog = 0, compared = 0, ended = 0;
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const Block& b = blocks[k];
        SCOPED_TRACE("satellite " + std::to_string(b.catalog));
        // The three sets made by hand to reach the model's faults kept the checksums of the
        // sets they were edited from; they alone are stamped with the right digit here.
        std::string line1 = c.line1, line2 = c.line2;
        for (std::string* line : {&line1, &line2}) {
            const char digit = static_cast<char>('0' + element_line_checksum(*line));
            if ((*line)[68] == digit) continue;
            EXPECT_TRUE(b.catalog >= 33333 && b.catalog <= 33335) << "checksum of " << *line;
            EXPECT_FALSE(read_element_lines(line1, line2));
            (*line)[68] = digit;
        }
        const host::Result<ElementSet> set = read_element_lines(line1, line2);
        ASSERT_TRUE(set) << set.reason();
        ASSERT_EQ(set->catalog_number, b.catalog);
        const host::Result<Orbit> orbit = Orbit::from(*set);
        ASSERT_TRUE(orbit) << orbit.reason();

        const Ending* ending = nullptr;
        for (const Ending& e : endings) {
            const bool in_run = e.after < 0 || (e.after >= c.start && e.after <= c.stop);
            if (e.catalog == b.catalog && in_run) ending = &e;
        }
        ASSERT_FALSE(b.rows.empty());
        if (ending && ending->after < 0) {
            EXPECT_EQ(b.rows.size(), 1u);
            EXPECT_EQ(orbit->at(0.0).fault, ending->fault) << describe(orbit->at(0.0).fault);
            ++ended;
            continue;
        }
        for (const Row& row : b.rows) {
            const OrbitState s = orbit->at(row.t);
            ASSERT_EQ(s.fault, OrbitFault::none) << "at " << row.t << ": " << describe(s.fault);
            for (int i = 0; i < 3; ++i) {
                const double dr = std::fabs(s.position[i] - row.r[i]);
                const double dv = std::fabs(s.velocity[i] - row.v[i]);
                EXPECT_LT(dr, 1e-3) << "position at " << row.t << " min, axis " << i;
                EXPECT_LT(dv, 1e-6) << "velocity at " << row.t << " min, axis " << i;
                if (dr > worst_r) worst_r = dr, worst_r_catalog = b.catalog;
                if (dv > worst_v) worst_v = dv, worst_v_catalog = b.catalog;
            }
            ++compared;
        }
        const double last = b.rows.back().t;
        if (ending) {
            EXPECT_NEAR(last, ending->after, 1e-6);
            const double next = last + c.step;
            EXPECT_LE(next, c.stop + 1e-6);
            const OrbitState s = orbit->at(next);
            EXPECT_EQ(s.fault, ending->fault) << "at " << next << ": " << describe(s.fault);
            ++ended;
        } else {
            EXPECT_NEAR(last, c.stop, 1e-6) << "the reference ran to the end";
        }
    }
    EXPECT_EQ(ended, static_cast<int>(std::size(endings)));
    std::printf("compared %d states; worst position %.3g mm (%d), worst velocity %.3g mm/s (%d)\n",
                compared, worst_r * 1e6, worst_r_catalog, worst_v * 1e6, worst_v_catalog);
}

}  // namespace
}  // namespace pointing
