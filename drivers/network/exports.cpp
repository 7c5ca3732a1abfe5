// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The network edition's C interface: the driver's functions over the
// network dongles and their registry.
#include "registry.h"

namespace driver_abi {
using Device = brastovina::remote::RemoteDevice;
using Registry = brastovina::remote::Registry;
}  // namespace driver_abi

#include "contract/driver_exports.inc"
