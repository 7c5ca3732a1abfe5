// The E4000's six IF stages, offered as six levels in three modes; each
// (mode, level) pair is one fixed setting of all six stages. Level indices
// are 0..5, shown as 5 to 30 dB; slider 1016 holds the negated index.
// Everything here runs on the host's thread.
#pragma once

#include <array>
#include <cstdint>

#include "panel/panel_controls.h"

namespace gain {

inline constexpr std::array<int32_t, 6> kIfLevelTable = {1, 2, 3, 4, 5, 6};

// Clamps mode to 0..2 and level to 0..5, moves slider 1016 when asked, shows
// the level (or "Default" in mode 0) and writes the six stage gains to the
// device. Does not change the current IF level; callers set it.
int applyIfGainPreset(panel::PanelControls& dialog, int32_t level, int32_t mode, bool move_slider);

// The panel start-up's IF column, its last step, on the dialog being created.
void startIfColumn(panel::PanelControls& dialog);

// A scroll report of slider 1016 (any request).
void onIfSliderScroll(panel::PanelControls& dialog);

// A selection change in the IF mode list 1017.
void onIfModeChanged(panel::PanelControls& dialog);

}  // namespace gain
