// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The simulated dongle's C interface: the driver's functions over the
// simulated devices and their registry.
#include "registry.h"

namespace driver_abi {
using Device = brastovina::sim::Device;
using Registry = brastovina::sim::Registry;
}  // namespace driver_abi

#include "contract/driver_exports.inc"
