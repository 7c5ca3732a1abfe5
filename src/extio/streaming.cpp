// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Reception entry points; the work is the panel's stream operations.
#include "extio_api.h"
#include "guard.h"
#include "panel/panel_operations.h"

extern "C" {

int EXTIO_CALL StartHW64(int64_t freq_hz) {
  return extio::guard(-1, [&] { return panel::startStreaming(freq_hz); });
}

int EXTIO_CALL StartHW(int32_t freq_hz) {
  return extio::guard(-1, [&] {
    return panel::startStreaming(static_cast<int64_t>(static_cast<uint32_t>(freq_hz)));
  });
}

void EXTIO_CALL StopHW() { extio::guard(panel::stopStreaming); }

}  // extern "C"
