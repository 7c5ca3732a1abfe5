// The IF-gain presets and the IF column of the panel. The stage writes go
// out in every mode and with every tuner: the driver itself ignores them for
// tuners without per-stage IF gain, so the plug-in need not know which.
#include "if_gain.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/host_callback.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "rtl-sdr.h"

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

namespace {

constexpr int32_t kMaxLevelIndex = static_cast<int32_t>(kIfLevelTable.size()) - 1;

int32_t clampLevel(int32_t level) { return std::clamp(level, 0, kMaxLevelIndex); }

std::string levelText(int32_t level) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.1f dB", kIfLevelTable[level] * kIfLevelStepDb);
  return text;
}

int32_t sliderLevel(panel::PanelControls& dialog) { return -dialog.sliderPos(IDC_IF_SLIDER); }

}  // namespace

int applyIfGainPreset(panel::PanelControls& dialog, int32_t level, int32_t mode, bool move_slider) {
  mode = std::clamp(mode, 0, kIfModes - 1);
  level = clampLevel(level);
  if (move_slider) dialog.setSliderPos(IDC_IF_SLIDER, -level);
  if (mode != 0) {
    dialog.enable(IDC_IF_SLIDER, true);
    dialog.setText(IDC_IF_LEVEL_LABEL, levelText(level));
  } else {
    dialog.enable(IDC_IF_SLIDER, false);
    dialog.setText(IDC_IF_LEVEL_LABEL, "Default");
  }
  rtlsdr_dev* device = core::state().device;
  if (!device) return 0;
  const std::size_t row =
      (static_cast<std::size_t>(mode) * kIfLevelTable.size() + level) * kIfStages;
  for (int stage = 1; stage <= kIfStages; ++stage) {
    rtlsdr_set_tuner_if_gain(device, stage, kIfGainPresetTable[row + stage - 1]);
  }
  return 0;
}

void reapplyIfGainPreset(panel::PanelControls& dialog) {
  applyIfGainPreset(dialog, sliderLevel(dialog), dialog.selectedRow(IDC_IF_MODE_LIST), false);
}

int setIfLevel(panel::PanelControls& dialog, int32_t level) {
  if (!core::isRow(level, kIfLevelTable.size())) return -1;
  applyIfGainPreset(dialog, level, dialog.selectedRow(IDC_IF_MODE_LIST), true);
  core::state().current_if_level = kIfLevelTable[level];
  return 0;
}

int currentIfLevelIndex() {
  const auto it =
      std::find(kIfLevelTable.begin(), kIfLevelTable.end(), core::state().current_if_level);
  return it == kIfLevelTable.end() ? -1 : static_cast<int>(it - kIfLevelTable.begin());
}

void startIfColumn(panel::PanelControls& dialog) {
  dialog.setSliderRange(IDC_IF_SLIDER, -kMaxLevelIndex, 0);
  dialog.clearSliderTicks(IDC_IF_SLIDER);
  for (int32_t level = 0; level <= kMaxLevelIndex; ++level)
    dialog.addSliderTick(IDC_IF_SLIDER, -level);
  const core::StoredSettings& stored = core::state().stored;
  applyIfGainPreset(dialog, stored.if_level_index, stored.if_mode, true);
  // Clamped as the preset was, so a stored index out of range cannot reach
  // past the table.
  core::state().current_if_level = kIfLevelTable[clampLevel(stored.if_level_index)];
}

void onIfSliderScroll(panel::PanelControls& dialog) {
  const int32_t level = clampLevel(sliderLevel(dialog));
  core::PluginState& s = core::state();
  if (kIfLevelTable[level] == s.current_if_level) return;
  applyIfGainPreset(dialog, level, dialog.selectedRow(IDC_IF_MODE_LIST), false);
  s.current_if_level = kIfLevelTable[level];
  core::notifyHost(core::Notification::kGainChanged);
}

void onIfModeChanged(panel::PanelControls& dialog) { reapplyIfGainPreset(dialog); }

}  // namespace gain
