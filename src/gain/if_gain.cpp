#include "if_gain.h"

namespace gain {

void startIfColumn(panel::PanelControls&) {}

}  // namespace gain
