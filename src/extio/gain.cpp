// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The host's two gain lists: the tuner's steps as attenuators (dB) and the
// six IF levels as manual gains (dB). Both work on the panel's controls, or
// on the stand-in when there is no panel; neither notifies the host, which
// knows what it asked for.
#include "core/tables.h"
#include "extio_api.h"
#include "gain/if_gain.h"
#include "guard.h"
#include "panel/any_thread_panel.h"
#include "panel/panel_gain.h"

extern "C" {

int EXTIO_CALL GetAttenuators(int index, float* attenuation_db) {
  return extio::guard(-1, [&] { return panel::stepGainDb(index, attenuation_db); });
}

int EXTIO_CALL GetActualAttIdx() {
  return extio::guard(-1, [] { return panel::currentStepIndex(); });
}

int EXTIO_CALL SetAttenuator(int index) {
  return extio::guard(-1, [&] { return panel::selectStep(index); });
}

int EXTIO_CALL ExtIoGetMGCs(int index, float* gain_db) {
  return extio::guard(-1, [&] {
    if (!core::isRow(index, gain::kIfLevelTable.size()) || !gain_db) return -1;
    *gain_db = static_cast<float>(gain::kIfLevelTable[index] * gain::kIfLevelStepDb);
    return 0;
  });
}

int EXTIO_CALL ExtIoGetActualMgcIdx() {
  return extio::guard(-1, [] { return panel::currentIfLevelIndex(); });
}

int EXTIO_CALL ExtIoSetMGC(int index) {
  return extio::guard(-1, [&] { return panel::setIfLevel(panel::anyThreadPanel(), index); });
}

}  // extern "C"
