/*
 * Turns an open-file limit into a number of clients, and raises the process's soft limit with
 * getrlimit and setrlimit.
 */
#include "rotd/client_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace rotd {

std::size_t clients_for_open_files(std::size_t open_files) {
    // Compared before subtracting, as the type is unsigned: 49 or less gives 1, 1024 gives 976.
    return open_files > reserved_files + 1 ? open_files - reserved_files : 1;
}

std::size_t raise_open_file_limit() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 1024;  // the usual default
    const rlim_t want = lim.rlim_max == RLIM_INFINITY
                            ? rlim_t{max_open_files}
                            : std::min<rlim_t>(lim.rlim_max, rlim_t{max_open_files});
    if (lim.rlim_cur == RLIM_INFINITY) return max_open_files;
    if (lim.rlim_cur < want) {
        rlimit raised = lim;
        raised.rlim_cur = want;
        // A refused raise leaves lim as read, so the old limit is returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    return static_cast<std::size_t>(lim.rlim_cur);
}

}  // namespace rotd
