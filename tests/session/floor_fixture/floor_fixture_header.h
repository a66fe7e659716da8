#pragma once
// Looks harmless; includes what lies above the session.
#include "host/event_pump.h"
#include "host/keyboard.h"
