#pragma once
// A request the toolkit cannot carry out without damaging its state: a window stack that is
// full, a saved region that does not fit, a window of no size, a bad table index. The toolkit
// leaves its state as it was when it throws one.
#include <stdexcept>

namespace panel {

class ScreenError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

}  // namespace panel
