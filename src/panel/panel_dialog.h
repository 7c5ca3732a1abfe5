// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's portable message handlers. Each platform's dialog procedure
// only decodes its messages and calls these; the headless panel calls them
// the same way. All run on the thread that created the panel.
#pragma once

#include "panel_controls.h"

namespace panel {

// The sequences that hand the panel's settings to a dongle (the start-up,
// a switch to the dongle picked in the device list, leaving direct
// sampling) are the application's; it hands them over before it creates the
// panel, so the handlers below call them without the panel calling up.
struct DongleSetup {
  void (*start_up)(PanelControls& dialog);
  void (*switch_dongle)(PanelControls& dialog, int row);
  void (*leave_direct_sampling)(PanelControls& dialog);
};

// On the panel's thread, before createPanel.
void useDongleSetup(const DongleSetup& setup);

// Creation: the panel's start-up, working on the dialog being created (the
// stored panel is still none). Fills every control from the stored settings
// and applies them to the dongle in a fixed order.
void onInitDialog(PanelControls& dialog);

// A command from control `id` with notification `code`; answers whether it
// was handled.
bool onCommand(PanelControls& dialog, int id, int code);

// A vertical scroll report from control `id` with scroll request `request`;
// answers whether it was handled.
bool onVScroll(PanelControls& dialog, int id, int request);

// The close box or the system menu's Close: the panel hides, it stays.
void onClose(PanelControls& dialog);

// Destruction: the panel's gain list, gain count and handle go.
void onDestroy();

// Applies the changes other threads posted and takes the copy of the live
// values they read again (any_thread_panel.h). The platform calls it after
// each command and scroll report and when woken by wakeOwnThread.
void syncWithOtherThreads(PanelControls& dialog);

// Background of a static control: the lock indicator is red while the last
// tuning failed and green otherwise; other statics keep the default.
enum class StaticColour { kDefault, kRed, kGreen };
StaticColour onCtlColorStatic(int id);

}  // namespace panel
