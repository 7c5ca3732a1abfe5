// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The dongle subsystem's part of the plug-in's record, for dongle.cpp and
// the record itself; everyone else goes through the operations of dongle.h.
#pragma once

#include <string>

#include "core/sync.h"
#include "dongle.h"

namespace dongle {

// What the dongle subsystem owns: the open handle, the enumeration and the
// last frequency the driver confirmed, all under `lock`. The worker reads
// `device` without it only while a read loop runs, and then nothing changes
// it (the dongle is closed or switched only while no stream is held).
struct DongleState {
  core::Mutex lock;
  rtlsdr_dev* device = nullptr;
  uint32_t device_count = 0;             // dongles found by countDevices, at most kMaxDevices
  int64_t last_known_lo_hz = 100000000;  // last non-zero frequency the driver reported
  // Who the open dongle is, so that reopen finds it again: the row it was
  // opened from and its USB serial ("" when the driver reported none).
  uint32_t opened_row = 0;
  std::string opened_serial;
  // The rate the driver last took, kept over a close: what a reopened
  // dongle is set to.
  uint32_t sample_rate_hz = 0;
  // The stream declared the dongle lost (its loop ended and it did not come
  // back, or its transfers stalled): gone until an open succeeds.
  bool lost = false;
};

DongleState& state();

}  // namespace dongle
