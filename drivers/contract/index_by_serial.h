// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// rtlsdr_get_index_by_serial as the driver answers it, over any edition's
// registry: it asks each device for its USB strings in turn and compares the
// serial it reports, so a serial reads back as rtlsdr_get_device_usb_strings
// gives it (at most 255 bytes).
#pragma once

#include "rules/driver_rules.h"

#include <cstdint>
#include <cstring>

namespace driver_abi {

// -1 for a null serial, -2 with no devices, -3 when none matches, else the
// first matching index. `Registry` offers deviceCount() and
// deviceUsbStrings(index, manufacturer, product, serial) with the driver's
// results.
template <typename Registry>
int indexBySerial(Registry& registry, const char* serial) {
  if (!serial) return -1;
  const uint32_t count = registry.deviceCount();
  if (count == 0) return -2;
  for (uint32_t i = 0; i < count; ++i) {
    char found[brastovina::driver_rules::kUsbStringBytes];
    if (registry.deviceUsbStrings(i, nullptr, nullptr, found) == 0 &&
        std::strcmp(serial, found) == 0) {
      return static_cast<int>(i);
    }
  }
  return -3;
}

}  // namespace driver_abi
