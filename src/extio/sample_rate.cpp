// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The sample rate as the host sees it: the ten offered rates, the row in
// force on the panel, and the rate the driver's resampler really achieves.
#include "app/operations.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "extio_api.h"
#include "guard.h"
#include "panel/any_thread_panel.h"

extern "C" {

int32_t EXTIO_CALL GetHWSR() {
  return extio::guard<int32_t>(-1, [] { return static_cast<int32_t>(dongle::sampleRate()); });
}

int EXTIO_CALL ExtIoGetSrates(int index, double* rate_hz) {
  return extio::guard(-1, [&] {
    if (!core::isRow(index, core::kSampleRateTable.size()) || !rate_hz) return -1;
    *rate_hz = core::kSampleRateTable[index].rate_hz;
    return 0;
  });
}

int EXTIO_CALL ExtIoGetActualSrateIdx() {
  return extio::guard(-1, [] { return panel::anyThreadPanel().selectedRow(IDC_SAMPLE_RATE_LIST); });
}

// The driver's answer is not looked at: the panel and the host follow the
// host's choice even when no device is open or the rate could not be set.
int EXTIO_CALL ExtIoSetSrate(int index) {
  return extio::guard(-1, [&] {
    if (!core::isRow(index, core::kSampleRateTable.size())) return -1;
    app::selectSampleRate(index);
    return 0;
  });
}

}  // extern "C"
