// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's message handling: which control and code does what, and what
// the host is told. The sequences that configure a dongle are the
// application's, handed over as the DongleSetup; the gain columns are in
// panel_gain.cpp; the colours and the brushes of the lock indicator are the
// platform's.
#include <string>

#include "any_thread_panel.h"
#include "core/decimal_text.h"
#include "core/host_callback.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "panel_dialog.h"
#include "panel_gain.h"
#include "panel_state.h"
#include "stream/streaming.h"

namespace panel {

namespace {

constexpr int kNoRow = -1;

// Runs for every change of the correction text: typed, stepped with the
// up-down, or written by the start-up. The driver answers -2 for the value
// already in force and -1 without a device; only a real change is news.
void onCorrectionChanged(PanelControls& dialog) {
  const int32_t ppm = core::parseCorrectionPpm(dialog.text(IDC_CORRECTION_EDIT));
  if (dongle::setCorrection(ppm) == 0) {
    core::notifyHost(core::Notification::kLoChanged);
  }
}

void onSampleRatePicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_SAMPLE_RATE_LIST);
  if (!core::isRow(row, core::kSampleRateTable.size())) return;
  dongle::setSampleRate(core::kSampleRateTable[row].rate_hz);
  core::notifyHost(core::Notification::kSampleRateChanged);
}

// Every keystroke lands here, so a partly typed rate is clamped at once.
// The write-back is the platform's text write, not an edit, and raises no
// edit update of its own. A rate the driver refuses (no device) leaves the
// user's text alone.
void onSampleRateTyped(PanelControls& dialog) {
  const uint32_t rate_hz = core::parseSampleRate(dialog.text(IDC_SAMPLE_RATE_LIST));
  if (dongle::setSampleRate(rate_hz) != 0) return;
  dialog.setText(IDC_SAMPLE_RATE_LIST, std::to_string(rate_hz));
  core::notifyHost(core::Notification::kSampleRateChanged);
}

// The worker reads the block size, but the list is disabled while it runs.
void onBufferSizePicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_BUFFER_SIZE_LIST);
  if (!core::isRow(row, core::kBufferSizeTableKib.size())) return;
  stream::setBlockBytes(core::kBufferSizeTableKib[row] * 1024);
  core::notifyHost(core::Notification::kSampleRateChanged);
}

// Entering direct sampling leaves the tuner in standby and touches no gain.
void onDirectSamplingPicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_DIRECT_SAMPLING_LIST);
  if (row == kNoRow) return;
  if (row == 0) {
    state().dongle_setup.leave_direct_sampling(dialog);
  } else {
    dongle::setDirectSampling(row);
  }
  core::notifyHost(core::Notification::kLoChanged);
}

void onDevicePicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_DEVICE_LIST);
  // The driver would take -1 as index 0xFFFFFFFF, which can open a USB
  // device that is no dongle at all.
  if (row == kNoRow) return;
  // The list is locked while a stream is held, but another thread may be
  // starting one right now; the read loop must never run on a handle that
  // the switch closes. A refused pick shows the dongle in use again.
  if (!stream::reserveIdle()) {
    dialog.selectRow(IDC_DEVICE_LIST, static_cast<int>(dongle::openedRow()));
    return;
  }
  state().dongle_setup.switch_dongle(dialog, row);
  stream::endReserve();
}

}  // namespace

// Lists act on a selection change, the typed rate on the edit update and
// the correction on a text change; any other code from them is theirs and
// ignored. A command from any other control is not ours.
bool onCommand(PanelControls& dialog, int id, int code) {
  switch (id) {
    case IDC_DEVICE_LIST:
      if (code == kSelectionChanged) onDevicePicked(dialog);
      return true;
    case IDC_DIRECT_SAMPLING_LIST:
      if (code == kSelectionChanged) onDirectSamplingPicked(dialog);
      return true;
    case IDC_SAMPLE_RATE_LIST:
      if (code == kSelectionChanged) onSampleRatePicked(dialog);
      if (code == kEditUpdate) onSampleRateTyped(dialog);
      return true;
    case IDC_BUFFER_SIZE_LIST:
      if (code == kSelectionChanged) onBufferSizePicked(dialog);
      return true;
    case IDC_CORRECTION_EDIT:
      if (code == kTextChanged) onCorrectionChanged(dialog);
      return true;
    case IDC_TUNER_AGC_BOX: onTunerAgcClicked(dialog); return true;
    case IDC_RTL_AGC_BOX: onRtlAgcClicked(dialog); return true;
    case IDC_OFFSET_TUNING_BOX:
      dongle::setOffsetTuning(dialog.isChecked(IDC_OFFSET_TUNING_BOX));
      return true;
    case IDC_IF_MODE_LIST:
      if (code == kSelectionChanged) onIfModeChanged(dialog);
      return true;
    default: return false;
  }
}

bool onVScroll(PanelControls& dialog, int id, int request) {
  switch (id) {
    case IDC_GAIN_SLIDER: onGainSliderScroll(dialog, request); return true;
    case IDC_IF_SLIDER: onIfSliderScroll(dialog); return true;
    case IDC_CORRECTION_UPDOWN:
      // The up-down rewrites the correction text itself, which arrives as
      // that edit's text change.
      return true;
    default: return false;
  }
}

void onClose(PanelControls& dialog) { dialog.hide(); }

void useDongleSetup(const DongleSetup& setup) { state().dongle_setup = setup; }

void onInitDialog(PanelControls& dialog) { state().dongle_setup.start_up(dialog); }

void onDestroy() {
  dropGainList();
  detachPanel();
}

StaticColour onCtlColorStatic(int id) {
  if (id != IDC_LOCK_LABEL) return StaticColour::kDefault;
  return state().lock_label != LockLabel::kLocked ? StaticColour::kRed : StaticColour::kGreen;
}

}  // namespace panel
