// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The host's callback and the notification codes the plug-in sends through
// it. Blocks go out on the worker thread, notifications on the thread whose
// call caused them (the panel's thread for what the user does); the stop
// request comes from the stream's worker or watchdog.
#pragma once

#include <cstdint>

namespace core {

// count, status, I/Q offset, data. A data block carries the block size in
// bytes, status 0 and the samples; a notification carries count -1, a code
// and no data. On 32-bit Windows it is __cdecl, the compiler's default there.
using HostCallback = void (*)(int32_t count, int32_t status, float iq_offset, void* data);

enum class Notification : int32_t {
  kSampleRateChanged = 100,  // the host re-reads GetHWSR
  kLoChanged = 101,          // the host re-reads GetHWLO
  kStopRequested = 108,      // the dongle is lost: the plug-in wants the host to stop
  kGainChanged = 125,        // the host re-reads GetActualAttIdx
  kGainListChanged = 136,    // the host enumerates the gain lists again
};

// Sends a notification; without a registered callback there is nobody to
// tell and the call is skipped. No lock may be held here: hosts call back
// into the plug-in from inside the callback.
void notifyHost(Notification code);

}  // namespace core
