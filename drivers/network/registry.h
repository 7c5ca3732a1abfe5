// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The process-wide list of network dongles: one per configured server, in
// the list's order, enumerated as the driver enumerates USB dongles (its
// out-of-range quirks included), and which of them a handle holds, so that a
// second open of the same server fails busy as a claimed USB interface does
// (rtl_tcp serves one client at a time). Enumeration never connects. Thread-
// safe. Leaves out the per-handle behaviour, which belongs to RemoteDevice.
#pragma once

#include "remote_device.h"
#include "server_list.h"

#include <memory>
#include <mutex>
#include <vector>

namespace brastovina::remote {

class Registry : public driver_abi::Registry {
 public:
  // The registry of the configured servers, read on first use.
  static Registry& instance();

  explicit Registry(std::vector<Server> servers);

  uint32_t deviceCount() override;
  const char* deviceName(uint32_t index) override;
  int deviceUsbStrings(uint32_t index, char* manufacturer, char* product, char* serial) override;

  // rtlsdr_open's results; `device` is written only on success.
  int open(uint32_t index, std::unique_ptr<driver_abi::Device>& device) override;
  // Waits as the driver's close does, then releases the server. On -1 the
  // device is still open and `device` still holds it.
  int close(std::unique_ptr<driver_abi::Device>& device) override;

 private:
  std::mutex mutex_;
  const std::vector<Server> servers_;
  // Per server: whether a handle holds it (or is connecting to it), and which.
  std::vector<bool> claimed_;
  std::vector<const RemoteDevice*> holders_;
};

}  // namespace brastovina::remote
