// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's two gain columns and the host's gain calls that work on them:
// the tuner gain (list behind IDC_GAIN_SLIDER, the AGC boxes IDC_TUNER_AGC_BOX and IDC_RTL_AGC_BOX)
// and the IF gain (IDC_IF_SLIDER, mode list IDC_IF_MODE_LIST). Slider positions are negated gains
// (tenths of a dB) and negated level indices, so the top is the largest. Only a user's move of a
// slider onto a new step or level notifies the host (125); the host's own calls never do. Driver
// answers to gain changes are not looked at: the panel and the current gain follow the user's or
// the host's choice either way. Any thread: the gain list and the current gain are read and changed
// under the panel's gains lock, which is never held while the host is told.
#pragma once

#include <cstdint>

#include "panel_controls.h"

namespace panel {

// The tuner gain IDC_GAIN_SLIDER stands at, in tenths of a dB.
int32_t sliderGain(PanelControls& dialog);

// The gain shown in IDC_GAIN_LABEL: "%2.1f dB" of tenths of a dB.
void showGain(PanelControls& dialog, int32_t gain_tenth_db);

// The panel's start-up makes a fresh gain list and fills it as
// refreshGainList does; its destruction drops it.
void startGainList(PanelControls& dialog);
void dropGainList();

// Rebuilds the gain list (at most kMaxGainSteps of the dongle's steps, the
// lowest ones) and IDC_GAIN_SLIDER, and selects the step equal to the stored
// tuner gain, or the lowest step, as slider position and current gain.
// Without a dongle the list is one step (entry 0 as it was).
void refreshGainList(PanelControls& dialog);

// Sends the level on IDC_IF_SLIDER in the mode selected in IDC_IF_MODE_LIST, slider left
// where it is: what every tuner-gain change runs.
void reapplyIfGainPreset(PanelControls& dialog);

// The panel's start-up: applies the stored level in the stored mode, slider
// moved, and records it (clamped as the preset clamps it) as the current IF
// level.
void startIfLevel(PanelControls& dialog, int32_t level, int32_t mode);

// Clamps mode to 0..2 and level to 0..5, moves IDC_IF_SLIDER when asked, shows
// the level (or "Default" in mode 0, with the slider disabled) and sends the
// six stage gains to the open dongle, in mode 0 too. Does not change the
// current IF level; callers set it. Answers 0.
int applyIfGainPreset(PanelControls& dialog, int32_t level, int32_t mode, bool move_slider);

// Panel events: a scroll report of IDC_GAIN_SLIDER with its request code (line
// up to the higher step, line down to the lower, any other request to the
// nearer, ties up; a new step is applied and notified); clicks of the AGC
// boxes (the box's state after the click decides; neither notifies); a
// scroll report of IDC_IF_SLIDER (a new level is applied and notified); a
// selection change in the IF mode list (the current IF level stays).
void onGainSliderScroll(PanelControls& dialog, int request);
void onTunerAgcClicked(PanelControls& dialog);
void onRtlAgcClicked(PanelControls& dialog);
void onIfSliderScroll(PanelControls& dialog);
void onIfModeChanged(PanelControls& dialog);

// The host's attenuator calls. Each answers -1 for an index that names no
// step (always so while there is no gain list).
//  - stepGainDb: the step's gain in dB;
//  - selectStep: moves IDC_GAIN_SLIDER to the step and makes it the current
//    gain; with tuner AGC off on the panel it shows it and, when it differs
//    from the current gain, sends it to the tuner and re-applies the IF
//    preset. Answers 0.
// currentStepIndex: the first step equal to the current gain, -1 when none
// is or there is no list.
int stepGainDb(int32_t index, float* gain_db);
int selectStep(int32_t index);
int currentStepIndex();

// The host's IF-level calls. setIfLevel applies level index 0..5 in the
// selected mode, moves the slider (in mode 0 too) and records it as the
// current IF level; -1 for any other index. currentIfLevelIndex: the level
// index whose value is the current IF level, -1 while none is.
int setIfLevel(PanelControls& dialog, int32_t level);
int currentIfLevelIndex();

}  // namespace panel
