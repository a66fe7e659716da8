#pragma once
// The control panel's program-wide state, alive from start-up to exit, in its three parts: the
// link settings (the main program's), the controller as last read (the device link's), and
// what the dialog under way keeps (the dialogs'). A test builds a fresh one.
#include <array>
#include <string>

#include "ctlpanel/link/controller_status.h"
#include "ctlpanel/link/panel_settings.h"

namespace panel {

// What belongs to the dialog under way: the menu bar's choice (kept for the next pass), the
// key that ended the last value chosen, and the Move dialog's pick list.
struct DialogState {
    int menu_choice = 0;
    int dialog_key = 0;
    std::array<std::string, max_satellites + 1> pick_list{};
};

struct PanelState {
    PanelSettings settings;
    ControllerStatus controller;
    DialogState dialog;
};

}  // namespace panel
