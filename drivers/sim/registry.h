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
#include "contract/list_registry.h"
#include "device.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace brastovina::sim {

class Registry : public driver_abi::ListRegistry {
 public:
  // The registry configured from the environment on first use.
  static Registry& instance();

  // Replaces the configuration (tests). Refused (false) while a handle is open.
  bool configure(Config config);

 private:
  using Clock = std::chrono::steady_clock;

  // One configured dongle: its EEPROM, and until when it is off the bus. A
  // lost handle gives up its claim, as a replugged dongle is a new USB
  // device that anyone may open.
  struct Slot {
    std::unique_ptr<Eeprom> eeprom;
    Clock::time_point back_at{};
  };

  explicit Registry(Config config);
  void resetDonglesLocked();
  void deviceLost(const Device& device);

  // The entries are the configured dongles; the rows those on the bus.
  std::vector<std::size_t> rowsLocked() const override;
  const char* entryNameLocked(std::size_t entry) const override;
  int entryUsbStringsLocked(std::size_t entry, char* manufacturer, char* product,
                            char* serial) override;
  int openRefusalLocked(std::size_t entry, bool held) override;
  int openEntry(std::size_t entry, std::unique_ptr<driver_abi::Device>& device,
                std::unique_lock<std::mutex>& lock) override;

  // Guarded by mutex_.
  Config config_;
  std::vector<Slot> slots_;
};

}  // namespace brastovina::sim
