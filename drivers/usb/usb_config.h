// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Configuration of the dongles emulated at the USB level: the simulated
// dongles' own keys (dongles, names, tuners, serials, the scene, and the
// faults that mean the same here: open_error, unplug_after_ms, short
// transfers, sequence numbers, pacing) plus the faults only a USB bus shows:
// failed, stalled and slow transfers. Read once per process from the file
// named by BRASTOVINA_USB_CONFIG and from BRASTOVINA_USB_<KEY> variables,
// or set by a test through the control interface.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

#include "sim/config.h"

namespace brastovina::usbsim {

struct UsbFaults {
  // Transfers are counted from 1 at each reset of the bulk FIFO.
  uint32_t fail_at = 0;     // 0: never; else this transfer and the next fail_count - 1 fail
  uint32_t fail_count = 1;  // how many in a row
  uint32_t fail_every = 0;  // 0: never; else every K-th transfer fails too
  int fail_status = 1;      // the libusb transfer status they end with (LIBUSB_TRANSFER_ERROR)
  uint32_t stall_at = 0;    // 0: never; else from this transfer on nothing completes
  uint32_t stall_ms = 0;    // how long the stall lasts; 0: until the transfers are cancelled
  uint32_t slow_every = 0;  // 0: never; else every K-th transfer completes late
  uint32_t slow_ms = 0;     // by this much
};

struct UsbConfig {
  sim::Config model;  // model.faults.reset_error is not used: the driver ignores that write
  UsbFaults faults;
};

extern const sim::ConfigSource kUsbSource;  // BRASTOVINA_USB_*

UsbConfig parseUsbConfig(std::string_view file_text, const sim::EnvironmentLookup& environment,
                         std::ostream& diagnostics);

// parseUsbConfig over the file BRASTOVINA_USB_CONFIG names and the process
// environment, diagnostics on stderr.
UsbConfig loadUsbConfig();

}  // namespace brastovina::usbsim
