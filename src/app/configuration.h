// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The three sequences that hand the panel's settings to a dongle, each
// written once: the panel's start-up on a freshly opened dongle, a switch to
// another dongle, and the way back from direct sampling. Their orders differ
// on purpose (see configuration.cpp); the tests pin each by the driver calls
// it makes. They run in the panel's start-up and handlers (handed to the
// panel as its panel::DongleSetup), on the panel's thread. The same dongle
// reopened after a loss is none of them: it takes the dongle's own record of
// what was asked (dongle::reopen), on the stream's threads or StartHW's, and
// never reads the panel.
#pragma once

#include "panel/panel_controls.h"

namespace app {

using panel::PanelControls;

// The panel's start-up, on the dialog being created (the stored panel is
// still none) and the dongle OpenHW has just opened at the stored rate:
// fills every control from the stored settings and applies them.
void startUp(PanelControls& dialog);

// A pick of row `row` (not -1) in the device list: closes the dongle in use,
// opens the picked one and carries the panel's settings over to it; the host
// hears 100 and 136. A failed open shows "Couldn't open device!" and leaves
// no dongle open.
void switchDongle(PanelControls& dialog, int row);

// Switches direct sampling off and sends again what the driver's tuner
// re-initialisation forgot.
void leaveDirectSampling(PanelControls& dialog);

}  // namespace app
