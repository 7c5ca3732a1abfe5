// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Tuning. The host's frequency goes to the driver unchanged; the work,
// with the lock indicator, is the application's tune operation.
#include "app/operations.h"
#include "extio_api.h"
#include "guard.h"

extern "C" {

int64_t EXTIO_CALL SetHWLO64(int64_t freq_hz) {
  return extio::guard<int64_t>(-1, [&]() -> int64_t { return app::tune(freq_hz); });
}

int32_t EXTIO_CALL SetHWLO(int32_t freq_hz) {
  return extio::guard<int32_t>(-1, [&]() -> int32_t {
    return app::tune(static_cast<int64_t>(static_cast<uint32_t>(freq_hz)));
  });
}

int64_t EXTIO_CALL GetHWLO64() {
  return extio::guard<int64_t>(-1, [] { return app::tunedFrequency(); });
}

int32_t EXTIO_CALL GetHWLO() {
  return extio::guard<int32_t>(
      -1, [] { return static_cast<int32_t>(app::tunedFrequency() & 0x7fffffff); });
}

}  // extern "C"
