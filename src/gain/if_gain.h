// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The rules of the E4000's six IF stages, offered as six levels in three
// modes; each (mode, level) pair is one fixed setting of all six stages.
// Level indices are 0..5, shown as 5 to 30 dB; modes are 0 Default,
// 1 Linearity, 2 Sensitivity. Pure functions and tables; any thread.
#pragma once

#include <array>
#include <cstdint>

namespace gain {

inline constexpr std::array<int32_t, 6> kIfLevelTable = {1, 2, 3, 4, 5, 6};
inline constexpr int kIfModes = 3;
inline constexpr int kIfStages = 6;
inline constexpr double kIfLevelStepDb = 5.0;  // a level is its table value times this
inline constexpr int32_t kMaxIfLevelIndex = static_cast<int32_t>(kIfLevelTable.size()) - 1;

// Stage gains in tenths of a dB, mode-major, then level, then stage 1..6.
using IfGainPresetTable = std::array<int8_t, kIfModes * kIfLevelTable.size() * kIfStages>;
extern const IfGainPresetTable kIfGainPresetTable;

// A level index brought into 0..5.
int32_t clampIfLevel(int32_t level);

// The kIfStages stage gains of a mode and a level, each clamped into range
// first (mode to 0..2, level to 0..5), so any pair names a row.
const int8_t* ifStageGains(int32_t mode, int32_t level);

// The level index whose table value is `value`, -1 when none is.
int ifLevelIndexOf(int32_t value);

}  // namespace gain
