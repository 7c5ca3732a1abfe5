#include "tuner_gain.h"

namespace gain {

void startGainColumn(panel::PanelControls&) {}

}  // namespace gain
