// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "white_box.h"

#include "panel/panel_state.h"
#include "stream/stream_state.h"

namespace white_box {

// Refers to the record itself, not a copy, so what a test writes here stays for later readers.
core::StoredSettings& storedSettings() { return core::state().stored; }
bool u8Mode() { return core::state().u8_mode; }
bool initDone() { return core::state().init_done; }
core::HostCallback hostCallback() { return core::state().host_callback; }

uint32_t blockBytes() { return stream::state().block_bytes; }
bool streamHeld() { return stream::state().worker != nullptr; }
// The record keeps ownership: don't free the pointer or hold it past the buffer's release. Null
// when there is no buffer.
const int16_t* conversionBuffer() { return stream::state().conversion_buffer.get(); }

int32_t currentGainTenthDb() { return panel::state().current_gain_tenth_db; }
int32_t lockStatus() { return panel::state().lock_status; }

}  // namespace white_box
