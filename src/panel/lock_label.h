// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The lock label (IDC_LOCK_LABEL) and the indicator's colour: the status of
// the last tuning, or a loss of the dongle. Any thread: tunings on any of
// the host's threads and the stream's loss handlers on its own write it; a
// write neither waits for the panel's thread nor calls the host.
#pragma once

#include <cstdint>

namespace panel {

// What the label shows; the panel's thread paints the indicator from it,
// green while it is kLocked and red otherwise.
enum class LockLabel {
  kLocked,      // "PLL LOCKED": the last tuning's status was 0, or there was none
  kNotLocked,   // "PLL NOT LOCKED": it was another status
  kDeviceLost,  // "DEVICE LOST"
  kStaleLoss,   // "DEVICE LOST" still, after a start: the next tuning shows its own status
};

// The status of a tuning (the driver's answer, 0 locked): the label changes
// only with the status, so a host retrying the same bad frequency does not
// make the panel flicker, and two failures with different statuses each
// rewrite it. A loss stays shown through failed tunings, until one succeeds
// or a stream starts.
void showTuningStatus(int32_t status);

// "DEVICE LOST", once per loss.
void showDeviceLost();

// After a start the next tuning shows its own status, whatever it is.
void forgetShownLoss();

}  // namespace panel
