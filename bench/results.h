#pragma once
// What every measuring program does with its numbers: prints each as one "RESULT name value"
// line for scripts/bench, stops with a reason when a run is not what it must be, and takes
// percentiles of the times it measured.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/testing/loopback_client.h"

namespace bench {

inline void result(const std::string& name, const std::string& value) {
    std::printf("RESULT %s %s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}
inline void result(const std::string& name, long long value) {
    result(name, std::to_string(value));
}
inline void result(const std::string& name, double value) {
    char b[64];
    std::snprintf(b, sizeof b, "%.3f", value);
    result(name, std::string(b));
}

// A run that is not what it must be measures nothing: it ends the program with the reason.
inline void require(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what);
}

inline void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The nearest-rank percentile (p from 0 to 1); 0 of nothing.
inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const auto i =
        static_cast<std::size_t>(std::min<double>(v.size() - 1, p * (v.size() - 1) + 0.5));
    return v[i];
}

// A port on 127.0.0.1 that nothing has now, for a program started a moment later.
inline int free_port() {
    return host::testing::RefusingPort().port();
}

// Whether something listens on the loopback port.
inline bool listening(int port) {
    return host::testing::LoopbackClient(port).connected();
}

}  // namespace bench
