// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The three sequences that hand the panel's settings to a dongle, each
// written once: the panel's start-up on a freshly opened dongle, a switch to
// another dongle, and the way back from direct sampling. Their orders differ
// on purpose (see configuration.cpp); the tests pin each by the driver calls
// it makes. The panel's thread only: they run in its start-up and handlers.
#pragma once

#include "panel_controls.h"

namespace panel {

// The panel's start-up, on the dialog being created (the stored panel is
// still none) and the dongle OpenHW has just opened at the stored rate:
// fills every control from the stored settings and applies them.
void startUp(PanelControls& dialog);

// A pick of row `row` (not -1) in the device list: closes the dongle in use,
// opens the picked one and carries the panel's settings over to it; the host
// hears 100 and 136. A failed open shows "Couldn't open device!" and leaves
// no dongle open.
void switchDongle(PanelControls& dialog, int row);

// The same dongle again after a loss (dongle::reopen), with the panel's
// settings in the switch's order; its gain list and the gain on the panel
// stay, as the dongle is the same. `tell_host`: the host hears 100 as after
// a switch. False, with nothing shown, when the dongle is not back. Any
// thread.
bool reopenDongle(PanelControls& dialog, bool tell_host);

// Switches direct sampling off and sends again what the driver's tuner
// re-initialisation forgot.
void leaveDirectSampling(PanelControls& dialog);

}  // namespace panel
