// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The build tree's locations of the plug-in, the simulated driver and the
// emulated libusb, baked
// in by CMake so that a freshly built host finds them without options. This
// file alone carries the definitions, so only it rebuilds when they change.
#include "session.h"

namespace host {

std::string buildTreePluginPath() { return BRASTOVINA_HOST_BUILD_PLUGIN; }

std::string buildTreeSimulatedDriverDirectory() { return BRASTOVINA_HOST_BUILD_SIM_DIR; }

std::string buildTreeEmulatedUsbDirectory() { return BRASTOVINA_HOST_BUILD_USBSIM_DIR; }

}  // namespace host
