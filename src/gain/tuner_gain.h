// The tuner's discrete gain steps: the list behind slider 1010, the snapping
// of the slider onto a step, and the two AGC boxes. Gains are tenths of a dB;
// slider positions are negated gains, so the top is the largest gain.
// Everything here runs on the host's thread.
#pragma once

#include <cstdint>

#include "panel/panel_controls.h"

namespace gain {

// Caption of the gain column for a driver tuner type; "Tuner Gain" for a
// type it does not know.
const char* tunerGainLabel(int tuner_type);

// Rebuilds the gain list and slider 1010 for the open device and selects the
// step equal to the stored tuner gain, or the lowest step.
void refreshGainList(panel::PanelControls& dialog);

// The panel start-up's gain column, on the dialog being created.
void startGainColumn(panel::PanelControls& dialog);

// A scroll report of slider 1010 with its request code.
void onGainSliderScroll(panel::PanelControls& dialog, int request);

// Clicks of the tuner-AGC box 1011 and the RTL-AGC box 1012.
void onTunerAgcClicked(panel::PanelControls& dialog);
void onRtlAgcClicked(panel::PanelControls& dialog);

// The gain shown in label 1009: "%2.1f dB" of tenths of a dB.
void showGain(panel::PanelControls& dialog, int32_t gain_tenth_db);

}  // namespace gain
