// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "panel_gain.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "any_thread_panel.h"
#include "core/host_callback.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "gain/if_gain.h"
#include "gain/tuner_gain.h"
#include "panel_state.h"

namespace panel {

// Position -496 reads back as 496, that is 49.6 dB. With no panel the position reads 0, and so
// does the gain.
int32_t sliderGain(PanelControls& dialog) { return -dialog.sliderPos(IDC_GAIN_SLIDER); }

namespace {

int32_t sliderLevel(PanelControls& dialog) { return -dialog.sliderPos(IDC_IF_SLIDER); }

// The caller holds the gains lock.
bool isStep(const PanelState& s, int32_t index) {
  // The short-circuit order matters to callers: once this is true, they may dereference the list
  // and index it without further checks.
  return s.gain_list && index >= 0 && index < s.gain_count;
}

// The caller holds the gains lock. The new gain is only recorded here, not sent to the tuner.
void fillGainList(PanelControls& dialog, PanelState& s) {
  if (!s.gain_list) s.gain_list = std::make_unique<gain::GainList>();
  gain::GainList& list = *s.gain_list;

  dialog.setText(IDC_GAIN_CAPTION, gain::tunerGainLabel(dongle::tunerType()));
  // A read that yields no steps still counts as one, so the indexing with gain_count - 1 below
  // stays at entry 0 or above.
  s.gain_count = std::max(dongle::readGainSteps(list.data(), static_cast<int32_t>(list.size())), 1);

  // The last step becomes the minimum because positions are negated: steps 0, 90 and 140 give a
  // range of -140 to 0.
  dialog.setSliderMin(IDC_GAIN_SLIDER, -list[s.gain_count - 1]);
  dialog.setSliderMax(IDC_GAIN_SLIDER, -list[0]);
  dialog.clearSliderTicks(IDC_GAIN_SLIDER);
  for (int32_t i = 0; i < s.gain_count; ++i) dialog.addSliderTick(IDC_GAIN_SLIDER, -list[i]);

  // The stored setting, not the gain in force before: a new dongle starts
  // from what the host asked for.
  const int32_t selected =
      gain::wantedStepIndex(list, s.gain_count, core::state().stored.tuner_gain_tenth_db);
  dialog.setSliderPos(IDC_GAIN_SLIDER, -list[selected]);
  s.current_gain_tenth_db = list[selected];
}

// Line steps need a direction. With steps 90 and 140, a line up that moves the slider from -90 to
// -91 reads as 91, and snapping to the nearer step would put it back on 90.
gain::Snap snapOf(int request) {
  if (request == kLineUp) return gain::Snap::kUp;
  if (request == kLineDown) return gain::Snap::kDown;
  return gain::Snap::kNearer;
}

// The level indexes the table unchecked, so callers clamp it first.
std::string levelText(int32_t level) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.1f dB", gain::kIfLevelTable[level] * gain::kIfLevelStepDb);
  return text;
}

}  // namespace

void showGain(PanelControls& dialog, int32_t gain_tenth_db) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.1f dB", gain_tenth_db / 10.0);
  dialog.setText(IDC_GAIN_LABEL, text);
}

// A fresh list is made before filling, so no entry of an earlier panel's list survives when the
// dongle gives no steps.
void startGainList(PanelControls& dialog) {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.gains_lock);
  s.gain_list = std::make_unique<gain::GainList>();
  fillGainList(dialog, s);
}

// List and count go together under the lock; from then on the index-based calls answer -1.
void dropGainList() {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.gains_lock);
  s.gain_list.reset();
  s.gain_count = 0;
}

void refreshGainList(PanelControls& dialog) {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.gains_lock);
  fillGainList(dialog, s);
}

// A mode of 0 or below, including the -1 of a list without a selection, takes the "Default"
// branch. The stage gains are sent in both branches.
int applyIfGainPreset(PanelControls& dialog, int32_t level, int32_t mode, bool move_slider) {
  level = gain::clampIfLevel(level);
  if (move_slider) dialog.setSliderPos(IDC_IF_SLIDER, -level);
  if (mode > 0) {
    dialog.enable(IDC_IF_SLIDER, true);
    dialog.setText(IDC_IF_LEVEL_LABEL, levelText(level));
  } else {
    dialog.enable(IDC_IF_SLIDER, false);
    dialog.setText(IDC_IF_LEVEL_LABEL, "Default");
  }
  dongle::setIfStageGains(gain::ifStageGains(mode, level), gain::kIfStages);
  return 0;
}

void reapplyIfGainPreset(PanelControls& dialog) {
  applyIfGainPreset(dialog, sliderLevel(dialog), dialog.selectedRow(IDC_IF_MODE_LIST), false);
}

void onGainSliderScroll(PanelControls& dialog, int request) {
  PanelState& s = state();
  {
    std::lock_guard<core::Mutex> lock(s.gains_lock);
    int32_t g = sliderGain(dialog);
    // Without a list the raw slider value is used as it is. With steps 0, 90 and 140, a drag to
    // -100 gives 100, which snaps to 90, and the slider is put back to -90.
    if (s.gain_list) g = gain::snapToStep(*s.gain_list, s.gain_count, g, snapOf(request));
    dialog.setSliderPos(IDC_GAIN_SLIDER, -g);
    showGain(dialog, g);
    // A drag reports every position; only the first report on a new step is
    // news for the tuner and the host.
    if (g == s.current_gain_tenth_db) return;
    s.current_gain_tenth_db = g;
    dongle::setTunerGain(g);
    // Runs with the gains lock held, which works because the IF preset path never takes that lock.
    reapplyIfGainPreset(dialog);
  }
  // The lock is released by now, so a host that answers by calling selectStep or currentStepIndex
  // does not meet a lock this thread still holds.
  core::notifyHost(core::Notification::kGainChanged);
}

void onTunerAgcClicked(PanelControls& dialog) {
  if (dialog.isChecked(IDC_TUNER_AGC_BOX)) {
    dongle::setTunerAgc(true);
    dialog.enable(IDC_GAIN_SLIDER, false);
    dialog.setText(IDC_GAIN_LABEL, "AGC");
  } else {
    // Sent even when it equals the current gain: under AGC the tuner's own
    // gain has wandered from it.
    const int32_t g = sliderGain(dialog);
    // Automatic gain goes off before the gain is sent, so the slider's value is the last word.
    dongle::setTunerAgc(false);
    dialog.enable(IDC_GAIN_SLIDER, true);
    showGain(dialog, g);
    dongle::setTunerGain(g);
  }
  reapplyIfGainPreset(dialog);
}

void onRtlAgcClicked(PanelControls& dialog) {
  dongle::setRtlAgc(dialog.isChecked(IDC_RTL_AGC_BOX));
}

void onIfSliderScroll(PanelControls& dialog) {
  const int32_t level = gain::clampIfLevel(sliderLevel(dialog));
  PanelState& s = state();
  // The current IF level is a table value, not an index, so the clamped index is looked up before
  // comparing. Repeated reports on one level end here, unsent and unannounced.
  if (gain::kIfLevelTable[level] == s.current_if_level) return;
  applyIfGainPreset(dialog, level, dialog.selectedRow(IDC_IF_MODE_LIST), false);
  s.current_if_level = gain::kIfLevelTable[level];
  core::notifyHost(core::Notification::kGainChanged);
}

void onIfModeChanged(PanelControls& dialog) { reapplyIfGainPreset(dialog); }

int stepGainDb(int32_t index, float* gain_db) {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.gains_lock);
  // A null target is refused like a bad index, before anything is written.
  if (!isStep(s, index) || !gain_db) return -1;
  *gain_db = static_cast<float>((*s.gain_list)[index] / 10.0);
  return 0;
}

int selectStep(int32_t index) {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.gains_lock);
  if (!isStep(s, index)) return -1;
  PanelControls& dialog = anyThreadPanel();
  const int32_t g = (*s.gain_list)[index];
  // Positioning the slider raises no scroll report, so onGainSliderScroll does not run and the
  // host is not notified of its own call.
  dialog.setSliderPos(IDC_GAIN_SLIDER, -g);
  // The box on the panel decides, not the stored setting: the user may have
  // switched AGC since.
  if (!dialog.isChecked(IDC_TUNER_AGC_BOX)) {
    showGain(dialog, g);
    if (g != s.current_gain_tenth_db) {
      dongle::setTunerGain(g);
      reapplyIfGainPreset(dialog);
    }
  }
  // Recorded last, since the comparison above needs the previous gain. Under AGC it is recorded
  // too, though nothing is sent.
  s.current_gain_tenth_db = g;
  return 0;
}

int currentStepIndex() {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.gains_lock);
  if (!s.gain_list || s.gain_count <= 0) return -1;
  const auto begin = s.gain_list->begin();
  // Only the first gain_count entries are steps; the rest of the array must not be searched.
  const auto end = begin + s.gain_count;
  const auto it = std::find(begin, end, s.current_gain_tenth_db);
  return it == end ? -1 : static_cast<int>(it - begin);
}

void startIfLevel(PanelControls& dialog, int32_t level, int32_t mode) {
  applyIfGainPreset(dialog, level, mode, true);
  // Clamped as the preset was, so a stored index out of range cannot reach
  // past the table.
  state().current_if_level = gain::kIfLevelTable[gain::clampIfLevel(level)];
}

int setIfLevel(PanelControls& dialog, int32_t level) {
  // Unlike startIfLevel, a bad index is refused rather than clamped, before the slider or the
  // dongle is touched.
  if (!core::isRow(level, gain::kIfLevelTable.size())) return -1;
  applyIfGainPreset(dialog, level, dialog.selectedRow(IDC_IF_MODE_LIST), true);
  state().current_if_level = gain::kIfLevelTable[level];
  return 0;
}

int currentIfLevelIndex() { return gain::ifLevelIndexOf(state().current_if_level); }

}  // namespace panel
