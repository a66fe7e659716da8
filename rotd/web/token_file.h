#pragma once
// The secret a control request must carry: kept in a file only the daemon's user may read
// (mode 0600), made with a new random token at the first start.
#include <string>

#include "host/core/result.h"

namespace rotd::web {

// The token in the file, made first when there is none; else why not: the file cannot be made
// or read, holds no token, or others than its owner may read it.
host::Result<std::string> load_token(const std::string& path);

// Where the token file is kept unless named: beside the site file.
std::string default_token_path(const std::string& site_file);

}  // namespace rotd::web
