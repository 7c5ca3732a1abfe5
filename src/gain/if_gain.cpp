// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "if_gain.h"

#include <algorithm>

namespace gain {

// clang-format off
const IfGainPresetTable kIfGainPresetTable = {
    // Default: one setting for every level
     60,  0, 0,  0,  90,  90,
     60,  0, 0,  0,  90,  90,
     60,  0, 0,  0,  90,  90,
     60,  0, 0,  0,  90,  90,
     60,  0, 0,  0,  90,  90,
     60,  0, 0,  0,  90,  90,
    // Linearity
    -30,  0, 0,  0,  90,  60,
    -30,  0, 0,  0,  90,  90,
    -30,  0, 0, 10, 120,  90,
    -30, 30, 0, 10, 120,  90,
    -30, 60, 0,  0, 120,  90,
    -30, 60, 0,  0, 120, 120,
    // Sensitivity
    -30,  0, 0, 20,  30,  30,
    -30, 30, 0, 10,  60,  30,
     60,  0, 0,  0,  60,  30,
     60,  0, 0, 20,  90,  30,
     60, 30, 0, 10,  90,  60,
     60, 60, 0,  0,  90,  90,
};
// clang-format on

namespace {}  // namespace

int32_t clampIfLevel(int32_t level) { return std::clamp(level, 0, kMaxIfLevelIndex); }

// The result points at the first of kIfStages consecutive entries in the static table, so the
// caller neither frees it nor reads past the sixth.
const int8_t* ifStageGains(int32_t mode, int32_t level) {
  mode = std::clamp(mode, 0, kIfModes - 1);
  // An offset in entries, not a row number: mode 1 with level 2 gives (1 * 6 + 2) * 6 = 48, where
  // -30, 0, 0, 10, 120, 90 starts. Both factors are clamped first, so nothing negative is
  // converted to unsigned.
  const std::size_t row =
      (static_cast<std::size_t>(mode) * kIfLevelTable.size() + clampIfLevel(level)) * kIfStages;
  return &kIfGainPresetTable[row];
}

// Value 3 gives index 2; 0 and 7 give -1.
int ifLevelIndexOf(int32_t value) {
  const auto it = std::find(kIfLevelTable.begin(), kIfLevelTable.end(), value);
  return it == kIfLevelTable.end() ? -1 : static_cast<int>(it - kIfLevelTable.begin());
}

}  // namespace gain
