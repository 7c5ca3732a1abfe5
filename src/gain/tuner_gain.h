// The tuner's discrete gain steps: the list behind slider 1010, the snapping
// of the slider onto a step, the host's attenuator view of the steps, and the
// two AGC boxes. Gains are tenths of a dB; slider positions are negated
// gains, so the top is the largest gain. Only a user's move of slider 1010
// onto a new step notifies the host (125); the host's own calls never do.
// Everything here runs on the host's thread.
#pragma once

#include <array>
#include <cstdint>

#include "panel/panel_controls.h"

struct rtlsdr_dev;

namespace gain {

// Captions of the gain column, indexed by the driver's tuner type.
inline constexpr std::array<const char*, 7> kTunerGainLabels = {
    "Tuner Gain",  "E4000 Gain", "FC0012 Gain", "FC0013 Gain",
    "FC2580 Gain", "R820T Gain", "R828D Gain",
};

// Caption of the gain column for a driver tuner type; "Tuner Gain" for a
// type it does not know.
const char* tunerGainLabel(int tuner_type);

// Rebuilds the gain list (at most kMaxGainSteps of the driver's steps, the
// lowest ones) and slider 1010 for the open device, and selects the step
// equal to the stored tuner gain, or the lowest step, as slider position and
// current gain. Without a device the list is one step (entry 0 as it was).
void refreshGainList(panel::PanelControls& dialog);

// The panel start-up's gain column, on the dialog being created: a fresh
// zeroed list, refreshGainList, then either AGC shown and the slider
// disabled, or the selected step shown and sent to the tuner.
void startGainColumn(panel::PanelControls& dialog);

// A scroll report of slider 1010 with its request code: snaps the slider
// onto a step (line up to the higher one, line down to the lower, any other
// request to the nearer, ties up) and applies and notifies a new step.
void onGainSliderScroll(panel::PanelControls& dialog, int request);

// Hands the tuner-AGC choice to the driver, whose flag says the opposite
// (1 is manual gain).
void setTunerAgc(rtlsdr_dev* device, bool tuner_agc);

// Clicks of the tuner-AGC box 1011 and the RTL-AGC box 1012; the box's state
// after the click decides. Neither notifies the host.
void onTunerAgcClicked(panel::PanelControls& dialog);
void onRtlAgcClicked(panel::PanelControls& dialog);

// The gain shown in label 1009: "%2.1f dB" of tenths of a dB.
void showGain(panel::PanelControls& dialog, int32_t gain_tenth_db);

// The host's attenuator calls. Each answers -1 for an index that names no
// step (always so while there is no gain list).
//  - stepGainDb: the step's gain in dB;
//  - selectStep: moves slider 1010 to the step and makes it the current
//    gain; with tuner AGC off on the panel it shows it and, when it differs
//    from the current gain, sends it to the tuner and re-applies the IF
//    preset. Answers 0.
int stepGainDb(int32_t index, float* gain_db);
int selectStep(panel::PanelControls& dialog, int32_t index);

// The first step equal to the current gain, -1 when none is or there is no
// list.
int currentStepIndex();

}  // namespace gain
