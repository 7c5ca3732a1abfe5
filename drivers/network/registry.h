// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The process-wide list of network dongles: one per configured server, in
// the list's order, enumerated as the driver enumerates USB dongles (its
// out-of-range quirks included), and which of them a handle holds, so that a
// second open of the same server fails busy as a claimed USB interface does
// (rtl_tcp serves one client at a time). Enumeration never connects. Thread-
// safe. Leaves out the per-handle behaviour, which belongs to RemoteDevice.
#pragma once

#include "contract/list_registry.h"
#include "remote_device.h"
#include "server_list.h"

#include <vector>

namespace brastovina::remote {

class Registry : public driver_abi::ListRegistry {
 public:
  // The registry of the configured servers, read on first use.
  static Registry& instance();

  explicit Registry(std::vector<Server> servers);

 private:
  // The entries are the servers, all of them always on the list; a held
  // one is busy.
  const char* entryNameLocked(std::size_t entry) const override;
  int entryUsbStringsLocked(std::size_t entry, char* manufacturer, char* product,
                            char* serial) override;
  // Connects without the lock: enumeration goes on meanwhile.
  int openEntry(std::size_t entry, std::unique_ptr<driver_abi::Device>& device,
                std::unique_lock<std::mutex>& lock) override;

  const std::vector<Server> servers_;
};

}  // namespace brastovina::remote
