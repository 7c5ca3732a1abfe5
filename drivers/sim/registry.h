// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The process-wide set of simulated dongles: enumeration as the driver does it
// (names from the known-device table, its out-of-range quirks), and which
// dongle a handle holds, so a second open of the same dongle fails busy as a
// claimed USB interface does. A dongle that was pulled out is off the bus,
// neither counted nor openable, for the configured time; the rows of the
// others close up as on a real bus. Thread-safe. Leaves out the per-handle
// behaviour, which belongs to Device.
#pragma once

#include "config.h"
#include "device.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace brastovina::sim {

class Registry : public driver_abi::Registry {
 public:
  // The registry configured from the environment on first use.
  static Registry& instance();

  // Replaces the configuration (tests). Refused (false) while a handle is open.
  bool configure(Config config);

  uint32_t deviceCount() override;
  const char* deviceName(uint32_t index) override;
  int deviceUsbStrings(uint32_t index, char* manufacturer, char* product, char* serial) override;

  // rtlsdr_open's results; `device` is written only on success.
  int open(uint32_t index, std::unique_ptr<driver_abi::Device>& device) override;
  // Waits as the driver's close does, then releases the dongle. On -1 the
  // device is still open and `device` still holds it.
  int close(std::unique_ptr<driver_abi::Device>& device) override;

 private:
  using Clock = std::chrono::steady_clock;

  // One configured dongle. A lost handle gives up its claim, as a replugged
  // dongle is a new USB device that anyone may open.
  struct Slot {
    std::unique_ptr<Eeprom> eeprom;
    const Device* owner = nullptr;
    Clock::time_point back_at{};  // off the bus until then
  };

  explicit Registry(Config config);
  void resetDongles();
  void deviceLost(const Device& device);
  // The configured dongle behind a row of the device list; expects mutex_ held.
  std::optional<std::size_t> slotOfRowLocked(uint32_t row) const;
  uint32_t presentCountLocked() const;

  std::mutex mutex_;
  Config config_;
  std::vector<Slot> slots_;
};

}  // namespace brastovina::sim
