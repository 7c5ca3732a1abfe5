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

Registry::Registry(Config config) : config_(std::move(config)) { resetDongles(); }

void Registry::resetDongles() {
  slots_.clear();
  for (const DongleConfig& dongle : config_.dongles) {
    slots_.push_back({std::make_unique<Eeprom>(defaultEeprom(dongle))});
  }
}

bool Registry::configure(Config config) {
  std::lock_guard lock(mutex_);
  for (const Slot& slot : slots_) {
    if (slot.owner) return false;
  }
  config_ = std::move(config);
  resetDongles();
  return true;
}

// Called by a device, with its own lock held, the moment it is pulled out.
void Registry::deviceLost(const Device& device) {
  std::lock_guard lock(mutex_);
  Slot& slot = slots_[device.index()];
  if (slot.owner == &device) slot.owner = nullptr;
  slot.back_at = Clock::now() + std::chrono::milliseconds(config_.faults.unplug_for_ms);
}

std::optional<std::size_t> Registry::slotOfRowLocked(uint32_t row) const {
  const auto now = Clock::now();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (now < slots_[i].back_at) continue;
    if (row-- == 0) return i;
  }
  return std::nullopt;
}

uint32_t Registry::presentCountLocked() const {
  const auto now = Clock::now();
  uint32_t count = 0;
  for (const Slot& slot : slots_) count += now >= slot.back_at ? 1 : 0;
  return count;
}

uint32_t Registry::deviceCount() {
  std::lock_guard lock(mutex_);
  return presentCountLocked();
}

const char* Registry::deviceName(uint32_t index) {
  std::lock_guard lock(mutex_);
  const uint32_t count = presentCountLocked();
  if (count == 0) return "";
  // Out of range gives the last dongle's name, as the driver's search loop
  // leaves it.
  return config_.dongles[*slotOfRowLocked(index < count ? index : count - 1)].name;
}

int Registry::deviceUsbStrings(uint32_t index, char* manufacturer, char* product, char* serial) {
  std::lock_guard lock(mutex_);
  const auto slot = slotOfRowLocked(index);
  // Out of range: 0 and the buffers untouched, as the driver does.
  if (!slot) return 0;
  // A failing usb_open fails here too; a busy interface does not matter.
  const int open_error = config_.faults.open_error;
  if (open_error != 0 && open_error != kLibusbErrorBusy) return open_error;
  driver_rules::copyUsbString(manufacturer, kManufacturerString);
  driver_rules::copyUsbString(product, kProductString);
  driver_rules::copyUsbString(serial, config_.dongles[*slot].serial.c_str());
  return 0;
}

int Registry::open(uint32_t index, std::unique_ptr<driver_abi::Device>& device) {
  std::lock_guard lock(mutex_);
  const auto slot_index = slotOfRowLocked(index);
  if (!slot_index) return -1;
  Slot& slot = slots_[*slot_index];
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
  if (open_error == kLibusbErrorBusy || slot.owner) {
    std::fprintf(stderr, "usb_claim_interface error %d\n", kLibusbErrorBusy);
    return kLibusbErrorBusy;
  }
  const DongleConfig& dongle = config_.dongles[*slot_index];
  auto opened = std::make_unique<Device>(static_cast<uint32_t>(*slot_index), dongle, config_.scene,
                                         config_.faults, *slot.eeprom,
                                         [this](const Device& lost) { deviceLost(lost); });
  slot.owner = opened.get();
  device = std::move(opened);
  std::fprintf(stderr, "%s\n", driver_rules::tunerFoundMessage(dongle.tuner));
  if (driver_rules::directSamplingAtOpen(dongle.tuner)) {
    std::fprintf(stderr, "Enabled direct sampling mode, input 1\n");
  }
  return 0;
}

int Registry::close(std::unique_ptr<driver_abi::Device>& device) {
  if (device->waitForClose() != 0) return -1;
  std::lock_guard lock(mutex_);
  // Every device this registry hands out is one of its own.
  Slot& slot = slots_[static_cast<const Device&>(*device).index()];
  if (slot.owner == device.get()) slot.owner = nullptr;
  device.reset();
  return 0;
}

}  // namespace brastovina::sim
