#pragma once
// Looks harmless; includes what lies above the session.
#include "host/core/event_pump.h"
#include "host/term/keyboard.h"
