// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// What the logic talks to when there is no panel (before OpenHW, after the
// panel's destruction, or when it could not be created): every read gives 0
// and every write is dropped, exactly as the platform's messages to a window
// that does not exist behave. So a settings read with no panel gives 0, not
// the -1 of a list without a selection.
#pragma once

#include "panel_controls.h"

namespace panel {

// The stand-in; any thread.
PanelControls& noPanel();

}  // namespace panel
