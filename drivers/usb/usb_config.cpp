// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "usb_config.h"

#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace brastovina::usbsim {

// Builds the fault and model settings of the emulated dongles from two inputs, a config text and
// an environment lookup. One reader serves both halves: the simulator's shared settings are read
// through it first, then the faults of the USB bus. The fault keys are named twice, in the key
// list given to that reader and in the calls that read them, and the two have to agree. The loader
// only supplies the real file and process environment, so parsing can also run on text held in
// memory.
const sim::ConfigSource kUsbSource{"BRASTOVINA_USB_", "BRASTOVINA_USB_CONFIG", "brastovina-usb"};

namespace {

struct StatusName {
  int status;
  const char* name;
};
// Searched in both directions: by name when fail_status is read, by status when it is turned back
// into text.
constexpr StatusName kStatusNames[] = {{LIBUSB_TRANSFER_ERROR, "error"},
                                       {LIBUSB_TRANSFER_TIMED_OUT, "timed_out"},
                                       {LIBUSB_TRANSFER_STALL, "stall"},
                                       {LIBUSB_TRANSFER_NO_DEVICE, "no_device"},
                                       {LIBUSB_TRANSFER_OVERFLOW, "overflow"}};

std::vector<std::string> usbKeys() {
  std::vector<std::string> keys = sim::configKeys();
  // The driver ignores the buffer reset's result; a dongle pulled from this
  // bus is back at once, and its stalls are the bus's own (stall_at).
  for (const char* key : {"reset_error", "unplug_for_ms", "stall_after_ms"}) {
    // std::remove only moves the kept keys forward, so erase has to cut off the tail. A key that
    // is not in the list leaves it unchanged.
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
  }
  for (const char* key : {"fail_at", "fail_count", "fail_every", "fail_status", "stall_at",
                          "stall_ms", "slow_every", "slow_ms"}) {
    keys.emplace_back(key);
  }
  return keys;
}

std::optional<uint32_t> parseCount(const std::string& text) {
  // The bounds are those of uint32_t, so a value within them survives the narrowing cast.
  if (auto value = sim::parseInteger(text, 0, UINT32_MAX)) return static_cast<uint32_t>(*value);
  return std::nullopt;
}

}  // namespace

UsbConfig parseUsbConfig(std::string_view file_text, const sim::EnvironmentLookup& environment,
                         std::ostream& diagnostics) {
  sim::ConfigReader reader(file_text, environment, diagnostics, kUsbSource, usbKeys());
  UsbConfig config;
  config.model = sim::readConfig(reader);
  UsbFaults& faults = config.faults;
  reader.read("fail_at", faults.fail_at, "a transfer number from 1, 0 for never", parseCount);
  reader.read("fail_count", faults.fail_count, "a count from 1",
              [](const std::string& text) -> std::optional<uint32_t> {
                auto value = parseCount(text);
                // Zero is refused because the run includes the transfer fail_at names: fail_at 5
                // with fail_count 3 means transfers 5, 6 and 7.
                if (value && *value > 0) return value;
                return std::nullopt;
              });
  reader.read("fail_every", faults.fail_every, "a transfer count, 0 for never", parseCount);
  reader.read(
      "fail_status", faults.fail_status, "error, timed_out, stall, no_device or overflow",
      [](const std::string& text) -> std::optional<int> {
        for (const StatusName& entry : kStatusNames) {
          // The match is exact, case included, so "Stall" yields no value.
          if (text == entry.name) return entry.status;
        }
        return std::nullopt;
      },
      [](int status) -> std::string {
        for (const StatusName& entry : kStatusNames) {
          if (status == entry.status) return entry.name;
        }
        // A status outside the table still gets a text, its plain number.
        return std::to_string(status);
      });
  reader.read("stall_at", faults.stall_at, "a transfer number from 1, 0 for never", parseCount);
  reader.read("stall_ms", faults.stall_ms, "milliseconds, 0 until cancelled", parseCount);
  reader.read("slow_every", faults.slow_every, "a transfer count, 0 for never", parseCount);
  reader.read("slow_ms", faults.slow_ms, "milliseconds", parseCount);
  return config;
}

UsbConfig loadUsbConfig() {
  std::ostringstream diagnostics;
  const std::string text = sim::readConfigFile(kUsbSource, diagnostics);
  UsbConfig config = parseUsbConfig(
      text, [](const char* name) { return std::getenv(name); }, diagnostics);
  // File and parse messages share one stream, so they come out together, in the order they arose.
  std::fputs(diagnostics.str().c_str(), stderr);
  return config;
}

}  // namespace brastovina::usbsim
