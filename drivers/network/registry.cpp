// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "registry.h"

namespace brastovina::remote {

Registry& Registry::instance() {
  static Registry registry(loadServerList());
  return registry;
}

Registry::Registry(std::vector<Server> servers)
    : ListRegistry(servers.size()), servers_(std::move(servers)) {}

const char* Registry::entryNameLocked(std::size_t entry) const {
  return servers_[entry].address.c_str();
}

int Registry::entryUsbStringsLocked(std::size_t entry, char* manufacturer, char* product,
                                    char* serial) {
  copyUsbStrings(servers_[entry], manufacturer, product, serial);
  return 0;
}

int Registry::openEntry(std::size_t entry, std::unique_ptr<driver_abi::Device>& device,
                        std::unique_lock<std::mutex>& lock) {
  // Connecting takes up to a few seconds. The same server may be listed
  // twice, or under two names.
  lock.unlock();
  std::unique_ptr<RemoteDevice> opened;
  const int result = RemoteDevice::open(servers_[entry], opened, [this](const std::string& peer) {
    std::lock_guard held_lock(mutex_);
    for (const driver_abi::Device* holder : holdersLocked()) {
      // Every device this registry holds is one of its own.
      if (holder && static_cast<const RemoteDevice*>(holder)->peer() == peer) return true;
    }
    return false;
  });
  lock.lock();
  device = std::move(opened);
  return result;
}

}  // namespace brastovina::remote
