#pragma once
// The site file written after a calculation, for the rotator daemon: checked all the way to
// the disk, so that a file that could not be written is reported and no half file is left.
#include <string>
#include <string_view>

#include "host/core/result.h"

namespace dishcal {

// Makes text the content of the file at path: written to a new file beside it, flushed to the
// disk and renamed over it. On failure the system's reason, and an old file at path is as it
// was.
host::Result<void> write_site_file(const std::string& path, std::string_view text);

}  // namespace dishcal
