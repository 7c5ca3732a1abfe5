// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Reception entry points; the work is the application's start and stop.
#include "app/operations.h"
#include "extio_api.h"
#include "guard.h"

extern "C" {

int EXTIO_CALL StartHW64(int64_t freq_hz) {
  return extio::guard(-1, [&] { return app::startStreaming(freq_hz); });
}

int EXTIO_CALL StartHW(int32_t freq_hz) {
  return extio::guard(-1, [&] {
    return app::startStreaming(static_cast<int64_t>(static_cast<uint32_t>(freq_hz)));
  });
}

void EXTIO_CALL StopHW() { extio::guard(app::stopStreaming); }

}  // extern "C"
