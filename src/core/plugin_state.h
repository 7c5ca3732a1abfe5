// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The core's part of the plug-in's record: the settings the host stored and
// the link to the host. The other subsystems own parts of their own (the
// open dongle, the stream, the panel with its gain list); the record that
// holds them all, one instance per loaded module, is put together at the
// top, in extio/plugin_state.cpp, and starts fresh on every load.
#pragma once

#include <atomic>
#include <cstdint>

#include "host_callback.h"

namespace core {

// Written by ExtIoSetSetting, read when the device is opened and when the
// panel starts up. Once the panel exists the live values are its controls.
// Host's thread only.
struct StoredSettings {
  int32_t sample_rate_index = 3;  // 2400000 Hz
  int32_t tuner_agc = 1;
  int32_t rtl_agc = 0;
  int32_t correction_ppm = 0;
  int32_t tuner_gain_tenth_db = 0;
  int32_t buffer_size_index = 6;  // 64 KiB
  int32_t offset_tuning = 1;
  int32_t direct_sampling = 0;  // 0 off, 1 I input, 2 Q input
  int32_t device_index = 0;
  int32_t if_level_index = 0;
  int32_t if_mode = 0;  // 0 Default, 1 Linearity, 2 Sensitivity
};

struct CoreState {
  StoredSettings stored;

  // Written by SetCallback on any thread, read by the worker for every
  // block: atomic, so a host may register it again while a stream runs.
  std::atomic<HostCallback> host_callback{nullptr};
  // Written by ExtIoSDRInfo until InitHW succeeds (init_done), then frozen;
  // read by the worker for every block.
  bool u8_mode = false;  // the host takes unsigned 8-bit samples
  bool init_done = false;
};

CoreState& state();

}  // namespace core
