// A room's source that reaches the keyboard through a header of its own: floor_check.cmake
// must refuse it.
#include "floor_fixture_header.h"
