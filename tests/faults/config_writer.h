#pragma once
// What config_writer and the test that kills it share: the two configurations it writes in
// turn, and the record of its progress that it keeps in a shared page.
#include <atomic>
#include <cstdint>

#include "ctlpanel/link/panel_settings.h"

namespace panel::faults {

// Both are 27 bytes in the file, CR LF included.
inline PanelConfig writer_config(int index) {
    if (index == 0) return {-1, "1", "2400", "49", "0100"};
    return {-1, "2", "9600", "50", "0500"};
}

struct WriterProgress {
    std::atomic<std::uint32_t> started;      // 1 once the writer is about to write
    std::atomic<std::uint32_t> in_write;     // 1 from just before a write to just after it
    std::atomic<std::uint32_t> writing;      // the configuration being written, or last written
    std::atomic<std::uint32_t> writes_done;  // writes that returned
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

}  // namespace panel::faults
