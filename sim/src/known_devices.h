// What identifies a dongle: the driver's table of USB ids it accepts, with
// the name rtlsdr_get_device_name reports for each, and the USB strings every
// simulated dongle reports (only the serial comes from the configuration).
// Leaves out the EEPROM layout, which belongs to the device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brastovina::sim {

constexpr const char* kManufacturerString = "Realtek";
constexpr const char* kProductString = "RTL2838UHIDIR";
constexpr std::size_t kUsbStringBytes = 256;

// Writes a USB string the driver's way: the 256-byte buffer is zero-filled
// first (so callers must provide that much); a null buffer is skipped.
void copyUsbString(char* out, const char* text);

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
