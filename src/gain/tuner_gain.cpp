// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "tuner_gain.h"

#include "core/tables.h"

namespace gain {

const char* tunerGainLabel(int tuner_type) {
  return core::isRow(tuner_type, kTunerGainLabels.size()) ? kTunerGainLabels[tuner_type]
                                                          : kTunerGainLabels[0];
}

int32_t snapToStep(const GainList& list, int32_t count, int32_t g, Snap snap) {
  // With fewer than two steps there is no pair to lie between, and g comes back unchanged.
  for (int32_t i = 0; i + 1 < count; ++i) {
    // Widened so that the distances below cannot overflow, whatever the gains.
    const int64_t lo = list[i];
    const int64_t hi = list[i + 1];
    if (lo < g && g < hi) {
      // Between 90 and 140, kNearer takes 114 down (24 < 26) but 115 up, the distances being
      // equal.
      const bool down = snap == Snap::kDown || (snap == Snap::kNearer && g - lo < hi - g);
      return static_cast<int32_t>(down ? lo : hi);
    }
  }
  return g;
}

int32_t wantedStepIndex(const GainList& list, int32_t count, int32_t wanted_tenth_db) {
  // Also the answer for an empty list, so 0 does not prove a match.
  int32_t selected = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == wanted_tenth_db) selected = i;
  }
  return selected;
}

}  // namespace gain
