#include "if_gain.h"

namespace gain {

int applyIfGainPreset(panel::PanelControls&, int32_t, int32_t, bool) { return 0; }
void startIfColumn(panel::PanelControls&) {}
void onIfSliderScroll(panel::PanelControls&) {}
void onIfModeChanged(panel::PanelControls&) {}

}  // namespace gain
