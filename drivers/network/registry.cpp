// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "registry.h"

namespace brastovina::remote {

Registry& Registry::instance() {
  static Registry registry(loadServerList());
  return registry;
}

Registry::Registry(std::vector<Server> servers)
    : servers_(std::move(servers)),
      claimed_(servers_.size(), false),
      holders_(servers_.size(), nullptr) {}

uint32_t Registry::deviceCount() { return static_cast<uint32_t>(servers_.size()); }

const char* Registry::deviceName(uint32_t index) {
  // As the driver: "" only when there is no device at all, and the last
  // one's name for an index past the end.
  if (servers_.empty()) return "";
  return servers_[index < servers_.size() ? index : servers_.size() - 1].address.c_str();
}

int Registry::deviceUsbStrings(uint32_t index, char* manufacturer, char* product, char* serial) {
  // As the driver: 0 with the buffers untouched for an index past the end.
  if (index >= servers_.size()) return 0;
  copyUsbStrings(servers_[index], manufacturer, product, serial);
  return 0;
}

int Registry::open(uint32_t index, std::unique_ptr<driver_abi::Device>& device) {
  {
    std::lock_guard lock(mutex_);
    if (index >= servers_.size()) return -1;
    if (claimed_[index]) return kLibusbErrorBusy;
    claimed_[index] = true;
  }
  // Connecting takes up to a few seconds; enumeration goes on meanwhile.
  // The same server may be listed twice, or under two names.
  std::unique_ptr<RemoteDevice> opened;
  const int result = RemoteDevice::open(servers_[index], opened, [this](const std::string& peer) {
    std::lock_guard lock(mutex_);
    for (const RemoteDevice* holder : holders_) {
      if (holder && holder->peer() == peer) return true;
    }
    return false;
  });
  std::lock_guard lock(mutex_);
  claimed_[index] = result == 0;
  holders_[index] = opened.get();
  if (result == 0) device = std::move(opened);
  return result;
}

int Registry::close(std::unique_ptr<driver_abi::Device>& device) {
  if (device->waitForClose() != 0) return -1;
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    if (holders_[i] == device.get()) {
      holders_[i] = nullptr;
      claimed_[i] = false;
    }
  }
  device.reset();
  return 0;
}

}  // namespace brastovina::remote
