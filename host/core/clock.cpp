/*
 * Supplies real time from the standard library's steady clock.
 */
#include "host/core/clock.h"

#include <chrono>

namespace host {

std::int64_t SteadyClock::now_us() const {
    // Fractions of a microsecond are dropped.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace host
