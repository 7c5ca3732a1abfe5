// The E4000's six IF stages, offered as six levels in three modes; each
// (mode, level) pair is one fixed setting of all six stages. Level indices
// are 0..5, shown as 5 to 30 dB; slider 1016 holds the negated index and
// list 1017 the mode (0 Default, 1 Linearity, 2 Sensitivity).
// Nothing here notifies the host except a user's move of slider 1016.
// Everything here runs on the host's thread.
#pragma once

#include <array>
#include <cstdint>

#include "panel/panel_controls.h"

namespace gain {

inline constexpr std::array<int32_t, 6> kIfLevelTable = {1, 2, 3, 4, 5, 6};
inline constexpr int kIfModes = 3;
inline constexpr int kIfStages = 6;
inline constexpr double kIfLevelStepDb = 5.0;  // a level is its table value times this

// Stage gains in tenths of a dB, mode-major, then level, then stage 1..6.
using IfGainPresetTable = std::array<int8_t, kIfModes * kIfLevelTable.size() * kIfStages>;
extern const IfGainPresetTable kIfGainPresetTable;

// Clamps mode to 0..2 and level to 0..5, moves slider 1016 when asked, shows
// the level (or "Default" in mode 0, with the slider disabled) and writes the
// six stage gains to the open device, in mode 0 too; the driver's answers
// are ignored. Does not change the current IF level; callers set it.
// Answers 0.
int applyIfGainPreset(panel::PanelControls& dialog, int32_t level, int32_t mode, bool move_slider);

// applyIfGainPreset with the level on slider 1016 and the mode selected in
// 1017, slider left where it is: what every tuner-gain change runs.
void reapplyIfGainPreset(panel::PanelControls& dialog);

// The host's choice of level index 0..5: applies it in the selected mode,
// moves the slider (in mode 0 too) and records it as the current IF level.
// Works with the stand-in panel as well. -1 for any other index, 0 else.
int setIfLevel(panel::PanelControls& dialog, int32_t level);

// The level index whose value is the current IF level, -1 while none is.
int currentIfLevelIndex();

// The panel start-up's IF column, its last step, on the dialog being created.
void startIfColumn(panel::PanelControls& dialog);

// A scroll report of slider 1016 (any request): a new level is applied and
// notified (125); the level already in force does nothing.
void onIfSliderScroll(panel::PanelControls& dialog);

// A selection change in the IF mode list 1017; the current IF level stays.
void onIfModeChanged(panel::PanelControls& dialog);

}  // namespace gain
