// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// ListRegistry: an entry is claimed from the moment its open starts, so a
// slow open keeps a second one out without holding the lock.
#include "list_registry.h"

#include "libusb_errors.h"

namespace driver_abi {

void ListRegistry::resetEntriesLocked(std::size_t entries) {
  claimed_.assign(entries, false);
  holders_.assign(entries, nullptr);
}

bool ListRegistry::anyHeldLocked() const {
  for (const bool claimed : claimed_) {
    if (claimed) return true;
  }
  return false;
}

void ListRegistry::releaseLocked(const Device& device) {
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    if (holders_[i] == &device) {
      holders_[i] = nullptr;
      claimed_[i] = false;
    }
  }
}

std::vector<std::size_t> ListRegistry::rowsLocked() const {
  std::vector<std::size_t> rows(claimed_.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
  return rows;
}

int ListRegistry::openRefusalLocked(std::size_t /*entry*/, bool held) {
  return held ? kLibusbErrorBusy : 0;
}

std::optional<std::size_t> ListRegistry::entryOfRowLocked(uint32_t row) const {
  const std::vector<std::size_t> rows = rowsLocked();
  if (row >= rows.size()) return std::nullopt;
  return rows[row];
}

uint32_t ListRegistry::deviceCount() {
  std::lock_guard lock(mutex_);
  return static_cast<uint32_t>(rowsLocked().size());
}

const char* ListRegistry::deviceName(uint32_t index) {
  std::lock_guard lock(mutex_);
  const std::vector<std::size_t> rows = rowsLocked();
  if (rows.empty()) return "";
  // Out of range gives the last dongle's name, as the driver's search loop
  // leaves it.
  return entryNameLocked(rows[index < rows.size() ? index : rows.size() - 1]);
}

int ListRegistry::deviceUsbStrings(uint32_t index, char* manufacturer, char* product,
                                   char* serial) {
  std::lock_guard lock(mutex_);
  const auto entry = entryOfRowLocked(index);
  // Out of range: 0 and the buffers untouched, as the driver does.
  if (!entry) return 0;
  return entryUsbStringsLocked(*entry, manufacturer, product, serial);
}

int ListRegistry::open(uint32_t index, std::unique_ptr<Device>& device) {
  std::unique_lock lock(mutex_);
  const auto entry = entryOfRowLocked(index);
  if (!entry) return -1;
  if (const int refusal = openRefusalLocked(*entry, claimed_[*entry])) return refusal;
  claimed_[*entry] = true;
  std::unique_ptr<Device> opened;
  const int result = openEntry(*entry, opened, lock);
  claimed_[*entry] = result == 0;
  holders_[*entry] = opened.get();
  if (result == 0) device = std::move(opened);
  return result;
}

int ListRegistry::close(std::unique_ptr<Device>& device) {
  if (device->waitForClose() != 0) return -1;
  std::lock_guard lock(mutex_);
  releaseLocked(*device);
  device.reset();
  return 0;
}

}  // namespace driver_abi
