// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's portable message handlers. Each platform's dialog procedure
// only decodes its messages and calls these; the headless panel calls them
// the same way. All run on the thread that created the panel.
#pragma once

#include "panel_controls.h"

namespace panel {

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
// values they read again (current_panel.h). The platform calls it after
// each command and scroll report and when woken by wakeOwnThread.
void syncWithOtherThreads(PanelControls& dialog);

// Background of a static control: the lock indicator is red while the last
// tuning failed and green otherwise; other statics keep the default.
enum class StaticColour { kDefault, kRed, kGreen };
StaticColour onCtlColorStatic(int id);

}  // namespace panel
