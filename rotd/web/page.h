#pragma once
// The web page (page.html), embedded in the binary at build time.
#include <string_view>

namespace rotd::web {

std::string_view page_html();

}  // namespace rotd::web
