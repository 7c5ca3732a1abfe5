// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// What identifies a dongle: the driver's table of USB ids it accepts, with
// the name rtlsdr_get_device_name reports for each, and the USB strings every
// simulated dongle reports (only the serial comes from the configuration).
// Leaves out the EEPROM layout, which belongs to the device.
#pragma once

#include <cstdint>
#include <string_view>

namespace brastovina::sim {

constexpr const char* kManufacturerString = "Realtek";
constexpr const char* kProductString = "RTL2838UHIDIR";

struct KnownDevice {
  uint16_t vendor_id;
  uint16_t product_id;
  const char* name;
};

// The default dongle: 0bda:2838 "Generic RTL2832U OEM".
const KnownDevice& defaultKnownDevice();

// Finds a device by its exact table name or by "vvvv:pppp" in hex; nullptr if
// there is none.
const KnownDevice* findKnownDevice(std::string_view name_or_id);

}  // namespace brastovina::sim
