// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The dongle subsystem's part of the plug-in's record, for dongle.cpp and
// the record itself; everyone else goes through the operations of dongle.h.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "core/sync.h"
#include "dongle.h"

namespace dongle {

// What the host and the user asked of the open dongle, each value as last
// asked and kept whether or not the dongle was there to take it. A value
// nobody asked for since the dongle was opened (OpenHW, a device switch)
// stays unset, so a reopen never applies what the panel never held.
struct Wanted {
  std::optional<uint32_t> frequency_hz;
  std::optional<uint32_t> sample_rate_hz;
  std::optional<int32_t> correction_ppm;
  std::optional<int> direct_sampling;
  std::optional<bool> tuner_agc;
  std::optional<bool> rtl_agc;
  std::optional<bool> offset_tuning;
  std::optional<int32_t> tuner_gain_tenth_db;
  // The IF stages 1..count as last sent (the IF mode and level in force).
  std::optional<std::array<int8_t, kMaxIfStages>> if_stage_gains;
  int if_stage_count = 0;
};

// What the dongle subsystem owns. `lock` is the driver's: every control
// call, with the fields it guards, and the record of what was asked.
// `handle_lock` guards only the handle's lifetime for the cancel, which
// must not wait behind a control call: the handle changes with both held,
// so either one is enough to read it. The worker reads `device` without
// either while a read loop runs, and then nothing changes it.
struct DongleState {
  core::Mutex lock;
  core::Mutex handle_lock;
  rtlsdr_dev* device = nullptr;
  uint32_t device_count = 0;             // dongles found by countDevices, at most kMaxDevices
  int64_t last_known_lo_hz = 100000000;  // last non-zero frequency the driver reported
  // Who the open dongle is, so that reopen finds it again: the row it was
  // opened from and its USB serial ("" when the driver reported none).
  uint32_t opened_row = 0;
  std::string opened_serial;
  Wanted wanted;
  // The rate last asked for, for readers that may not wait for a control
  // call (the stream's watchdog); written with wanted.sample_rate_hz.
  std::atomic<uint32_t> wanted_rate_hz{0};
  // The dongle went away (its loop ended by itself, or its transfers
  // stalled): gone until an open succeeds. Read and written without a lock,
  // so a watchdog can mark it while a control call hangs.
  std::atomic<bool> lost{false};
};

DongleState& state();

}  // namespace dongle
