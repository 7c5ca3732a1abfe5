// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The part of a Registry that every edition answers alike: enumeration over
// the list of dongles the edition keeps (the driver's out-of-range quirks),
// which entry a handle holds, so that a second open of it fails busy as a
// claimed USB interface does, and close with the driver's wait. An edition
// supplies its entries: which are on the list now, their names and strings,
// and how one is opened. Thread-safe.
//
// Left out: what an entry is and how its device reaches the dongle.
#pragma once

#include "device.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace driver_abi {

class ListRegistry : public Registry {
 public:
  uint32_t deviceCount() final;
  const char* deviceName(uint32_t index) final;
  int deviceUsbStrings(uint32_t index, char* manufacturer, char* product, char* serial) final;
  int open(uint32_t index, std::unique_ptr<Device>& device) final;
  int close(std::unique_ptr<Device>& device) final;

 protected:
  // `entries` of the edition's, none held.
  explicit ListRegistry(std::size_t entries) { resetEntriesLocked(entries); }

  // ---- What the edition supplies; each with mutex_ held ----

  // The entries a device list would show now, in its order: all of them,
  // unless the edition has dongles off the bus.
  virtual std::vector<std::size_t> rowsLocked() const;
  // An entry's name; the text outlives the call.
  virtual const char* entryNameLocked(std::size_t entry) const = 0;
  // rtlsdr_get_device_usb_strings for an entry on the list.
  virtual int entryUsbStringsLocked(std::size_t entry, char* manufacturer, char* product,
                                    char* serial) = 0;
  // Why the entry cannot be opened (`held`: a handle holds it), as the
  // driver reports it; 0 when it can. Unless the edition has faults of its
  // own: busy (-6) while held.
  virtual int openRefusalLocked(std::size_t entry, bool held);
  // Opens the entry, which is claimed meanwhile: 0 with `device` written,
  // or the open's failure. The edition may unlock `lock` for a slow open;
  // it is locked again on return.
  virtual int openEntry(std::size_t entry, std::unique_ptr<Device>& device,
                        std::unique_lock<std::mutex>& lock) = 0;

  // ---- For the edition; each with mutex_ held ----

  // A new list of `entries`, none held.
  void resetEntriesLocked(std::size_t entries);
  bool anyHeldLocked() const;
  // The open devices, one per entry (null where none is open).
  const std::vector<const Device*>& holdersLocked() const { return holders_; }
  // The entry's claim ends if `device` holds it, as when its dongle is lost.
  void releaseLocked(const Device& device);

  // Guards the claims and whatever else of the registry the edition says.
  std::mutex mutex_;

 private:
  std::optional<std::size_t> entryOfRowLocked(uint32_t row) const;

  // Per entry: whether a handle holds it (or is opening it), and which.
  std::vector<bool> claimed_;
  std::vector<const Device*> holders_;
};

}  // namespace driver_abi
