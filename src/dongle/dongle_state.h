// The dongle subsystem's part of the plug-in's record, for dongle.cpp and
// the record itself; everyone else goes through the operations of dongle.h.
#pragma once

#include "dongle.h"

namespace dongle {

DongleState& state();

}  // namespace dongle
