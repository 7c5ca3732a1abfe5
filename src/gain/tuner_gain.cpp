#include "tuner_gain.h"

namespace gain {

const char* tunerGainLabel(int) { return "Tuner Gain"; }
void refreshGainList(panel::PanelControls&) {}
void startGainColumn(panel::PanelControls&) {}
void onGainSliderScroll(panel::PanelControls&, int) {}
void onTunerAgcClicked(panel::PanelControls&) {}
void onRtlAgcClicked(panel::PanelControls&) {}
void showGain(panel::PanelControls&, int32_t) {}

}  // namespace gain
