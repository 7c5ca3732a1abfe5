// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The network edition of the driver library: the driver's functions over
// the network dongles and their registry.
#include "registry.h"

driver_abi::Registry& driver_abi::editionRegistry() {
  return brastovina::remote::Registry::instance();
}
