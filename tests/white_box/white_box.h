// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Everything the native tests (unit, soak and fault runs, fuzz targets)
// read or write in the plug-in's record instead of asking an entry point,
// in one place. Each is here because no entry point or panel control shows
// it, or not in the state the test needs it: what the host stored before a
// panel exists, the sample format the worker uses, whether a stream is held
// and its buffer, the current gain when it is no step of the list, and the
// status of the last tuning, which the lock label shows only as locked or
// not. Host's thread, between calls.
#pragma once

#include <cstdint>

#include "core/host_callback.h"
#include "core/plugin_state.h"

namespace white_box {

// The settings ExtIoSetSetting stored, which the next OpenHW and the panel's
// start-up read; ExtIoGetSetting shows the panel's controls instead.
// Writable, for values ExtIoSetSetting itself would not store.
core::StoredSettings& storedSettings();

// The sample format the worker delivers in (true: unsigned 8-bit), as
// ExtIoSDRInfo asked and InitHW froze it; and whether InitHW has succeeded.
bool u8Mode();
bool initDone();
// The callback SetCallback registered last.
core::HostCallback hostCallback();

// The block size of the next stream, whether a worker is held, and its
// conversion buffer (none in 8-bit mode and when no stream is held).
uint32_t blockBytes();
bool streamHeld();
const int16_t* conversionBuffer();

// The current tuner gain, also when it is no step of the list, and the
// driver's status of the last tuning (0 locked).
int32_t currentGainTenthDb();
int32_t lockStatus();

}  // namespace white_box
