/*
 * Services what is ready or due and returns; only when there is nothing does the clock jump, to
 * the earlier of the next due time and the caller's deadline.
 */
#include "host/testing/stepping_pump.h"

#include <chrono>

namespace host::testing {

void SteppingPump::wait(std::optional<std::int64_t> deadline_us) {
    if (poll_descriptors(0) || service_due()) return;
    before_wait();
    if (hold_ && !hold_()) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!hold_()) {
            if (std::chrono::steady_clock::now() > give_up)
                throw Stalled("what the test waits for before the time may jump did not happen");
            poll_descriptors(10 * us_per_ms);
        }
        return;
    }
    std::optional<std::int64_t> to = earliest_due();
    // With a source due at 500 and a deadline of 300, the clock goes to 300.
    if (deadline_us && (!to || *deadline_us < *to)) to = deadline_us;
    if (!to) throw Stalled("the program waits for a descriptor that nothing will make ready");
    fake_.set_us(*to);
    service_due();
}

}  // namespace host::testing
