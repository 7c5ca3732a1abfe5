// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Enumeration and claiming. The order of checks follows the driver's open:
// find the device, open it (usb_open errors), claim it (busy), then probe
// the tuner and report what it found.
#include "registry.h"

#include "contract/libusb_errors.h"
#include "known_devices.h"
#include "rules/driver_rules.h"

#include <cstdio>

namespace brastovina::sim {
namespace {

using driver_abi::kLibusbErrorAccess;
using driver_abi::kLibusbErrorBusy;

}  // namespace

Registry& Registry::instance() {
  static Registry registry(loadConfig());
  return registry;
}

Registry::Registry(Config config)
    : ListRegistry(config.dongles.size()), config_(std::move(config)) {
  resetDonglesLocked();
}

void Registry::resetDonglesLocked() {
  resetEntriesLocked(config_.dongles.size());
  slots_.clear();
  for (const DongleConfig& dongle : config_.dongles) {
    slots_.push_back({std::make_unique<Eeprom>(defaultEeprom(dongle))});
  }
}

bool Registry::configure(Config config) {
  std::lock_guard lock(mutex_);
  if (anyHeldLocked()) return false;
  config_ = std::move(config);
  resetDonglesLocked();
  return true;
}

// Called by a device, with its own lock held, the moment it is pulled out.
void Registry::deviceLost(const Device& device) {
  std::lock_guard lock(mutex_);
  releaseLocked(device);
  slots_[device.index()].back_at =
      Clock::now() + std::chrono::milliseconds(config_.faults.unplug_for_ms);
}

std::vector<std::size_t> Registry::rowsLocked() const {
  const auto now = Clock::now();
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (now >= slots_[i].back_at) rows.push_back(i);
  }
  return rows;
}

const char* Registry::entryNameLocked(std::size_t entry) const {
  return config_.dongles[entry].name;
}

int Registry::entryUsbStringsLocked(std::size_t entry, char* manufacturer, char* product,
                                    char* serial) {
  // A failing usb_open fails here too; a busy interface does not matter.
  const int open_error = config_.faults.open_error;
  if (open_error != 0 && open_error != kLibusbErrorBusy) return open_error;
  driver_rules::copyUsbString(manufacturer, kManufacturerString);
  driver_rules::copyUsbString(product, kProductString);
  driver_rules::copyUsbString(serial, config_.dongles[entry].serial.c_str());
  return 0;
}

int Registry::openRefusalLocked(std::size_t /*entry*/, bool held) {
  const int open_error = config_.faults.open_error;
  if (open_error != 0 && open_error != kLibusbErrorBusy) {
    std::fprintf(stderr, "usb_open error %d\n", open_error);
    if (open_error == kLibusbErrorAccess) {
      std::fprintf(stderr,
                   "Please fix the device permissions, e.g. by installing the udev rules file "
                   "rtl-sdr.rules\n");
    }
    return open_error;
  }
  if (open_error == kLibusbErrorBusy || held) {
    std::fprintf(stderr, "usb_claim_interface error %d\n", kLibusbErrorBusy);
    return kLibusbErrorBusy;
  }
  return 0;
}

// Under the lock: a simulated open is quick.
int Registry::openEntry(std::size_t entry, std::unique_ptr<driver_abi::Device>& device,
                        std::unique_lock<std::mutex>& /*lock*/) {
  const DongleConfig& dongle = config_.dongles[entry];
  device = std::make_unique<Device>(static_cast<uint32_t>(entry), dongle, config_.scene,
                                    config_.faults, *slots_[entry].eeprom,
                                    [this](const Device& lost) { deviceLost(lost); });
  std::fprintf(stderr, "%s\n", driver_rules::tunerFoundMessage(dongle.tuner));
  if (driver_rules::directSamplingAtOpen(dongle.tuner)) {
    std::fprintf(stderr, "Enabled direct sampling mode, input 1\n");
  }
  return 0;
}

}  // namespace brastovina::sim
