// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The sequences themselves. Three facts of the driver shape their orders:
// leaving direct sampling re-initialises the tuner, which forgets its gain
// mode, gain and IF stages; a correction already in force is refused (-2);
// and a gain only holds on a tuner in manual mode.
#include "configuration.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/decimal_text.h"
#include "core/host_callback.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "gain/if_gain.h"
#include "panel/panel_gain.h"
#include "stream/streaming.h"

namespace app {

namespace {

constexpr const char* kDirectSamplingRows[] = {"Disabled", "I input", "Q input"};
constexpr const char* kIfModeRows[] = {"Default", "Linearity", "Sensitivity"};
constexpr int kCorrectionTextChars = 4;

std::string format(const char* pattern, int value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The gain a fresh gain list selected, shown and sent, or "AGC" shown.
void applySelectedGain(PanelControls& dialog, bool tuner_agc) {
  if (tuner_agc) {
    dialog.setText(IDC_GAIN_LABEL, "AGC");
    return;
  }
  const int32_t g = panel::sliderGain(dialog);
  panel::showGain(dialog, g);
  dongle::setTunerGain(g);
}

}  // namespace

void startUp(PanelControls& dialog) {
  core::StoredSettings& stored = core::state().stored;

  // Direct sampling first: leaving it re-initialises the tuner and would
  // undo every tuner setting made before.
  for (const char* row : kDirectSamplingRows) dialog.addItem(IDC_DIRECT_SAMPLING_LIST, row);
  dialog.selectRow(IDC_DIRECT_SAMPLING_LIST, stored.direct_sampling);
  dongle::setDirectSampling(stored.direct_sampling);

  for (const char* row : kIfModeRows) dialog.addItem(IDC_IF_MODE_LIST, row);
  dialog.selectRow(IDC_IF_MODE_LIST, stored.if_mode);

  dialog.setChecked(IDC_TUNER_AGC_BOX, stored.tuner_agc != 0);
  dongle::setTunerAgc(stored.tuner_agc != 0);

  dialog.setChecked(IDC_RTL_AGC_BOX, stored.rtl_agc != 0);
  dongle::setRtlAgc(stored.rtl_agc != 0);

  dialog.setChecked(IDC_OFFSET_TUNING_BOX, stored.offset_tuning != 0);
  dongle::setOffsetTuning(stored.offset_tuning != 0);

  // Writing the text runs the correction handler, which already hands a
  // non-zero value to the driver (and tells the host); the call after it then
  // finds the value in force.
  dialog.setUpDownRange(IDC_CORRECTION_UPDOWN, core::kMinCorrectionPpm, core::kMaxCorrectionPpm);
  dialog.limitText(IDC_CORRECTION_EDIT, kCorrectionTextChars);
  stored.correction_ppm =
      std::clamp(stored.correction_ppm, core::kMinCorrectionPpm, core::kMaxCorrectionPpm);
  dialog.setText(IDC_CORRECTION_EDIT, format("%d", stored.correction_ppm));
  dongle::setCorrection(stored.correction_ppm);

  for (uint32_t i = 0; i < dongle::deviceCount(); ++i) {
    dialog.addItem(IDC_DEVICE_LIST, format("%d: ", static_cast<int>(i)) + dongle::deviceName(i));
  }
  dialog.selectRow(IDC_DEVICE_LIST, stored.device_index);

  for (const core::SampleRateRow& row : core::kSampleRateTable) {
    dialog.addItem(IDC_SAMPLE_RATE_LIST, row.label);
  }
  dialog.selectRow(IDC_SAMPLE_RATE_LIST, stored.sample_rate_index);

  for (uint32_t kib : core::kBufferSizeTableKib) {
    dialog.addItem(IDC_BUFFER_SIZE_LIST, format("%d ", static_cast<int>(kib)));
  }
  dialog.selectRow(IDC_BUFFER_SIZE_LIST, stored.buffer_size_index);
  stream::setBlockBytes(core::kBufferSizeTableKib[stored.buffer_size_index] * 1024);

  // The gain column: a fresh list, then the stored step on a tuner already
  // in the stored gain mode.
  panel::startGainList(dialog);
  if (stored.tuner_agc) dialog.enable(IDC_GAIN_SLIDER, false);
  applySelectedGain(dialog, stored.tuner_agc != 0);

  // The IF column last: its stages go to a tuner that has its gain.
  dialog.setSliderRange(IDC_IF_SLIDER, -gain::kMaxIfLevelIndex, 0);
  dialog.clearSliderTicks(IDC_IF_SLIDER);
  for (int32_t level = 0; level <= gain::kMaxIfLevelIndex; ++level) {
    dialog.addSliderTick(IDC_IF_SLIDER, -level);
  }
  panel::startIfLevel(dialog, stored.if_level_index, stored.if_mode);
}

namespace {

// What the panel shows of the settings that it reads from text and slider,
// and the rate to carry; read before the dongle is closed.
struct CarriedSettings {
  int32_t ppm;
  uint32_t rate_hz;
  int32_t if_level;
};

}  // namespace

// The new dongle's gain list decides the gain: the stored tuner gain is
// selected again, not the gain in force before. The caller keeps the stream
// from starting meanwhile, so no read loop runs on the closed handle.
void switchDongle(PanelControls& dialog, int row) {
  const CarriedSettings carried = {core::parseCorrectionPpm(dialog.text(IDC_CORRECTION_EDIT)),
                                   core::parseSampleRate(dialog.text(IDC_SAMPLE_RATE_LIST)),
                                   -dialog.sliderPos(IDC_IF_SLIDER)};
  dongle::close();
  if (!dongle::open(static_cast<uint32_t>(row))) {
    core::showErrorBox(core::kOpenFailedMessage);
    return;
  }
  // What the host re-reads on 100 (the rate) is in force before it hears it.
  dongle::setSampleRate(carried.rate_hz);
  dongle::setCorrection(carried.ppm);
  dongle::setDirectSampling(dialog.selectedRow(IDC_DIRECT_SAMPLING_LIST));
  core::notifyHost(core::Notification::kSampleRateChanged);

  const bool tuner_agc = dialog.isChecked(IDC_TUNER_AGC_BOX);
  dongle::setTunerAgc(tuner_agc);
  dongle::setRtlAgc(dialog.isChecked(IDC_RTL_AGC_BOX));
  dongle::setOffsetTuning(dialog.isChecked(IDC_OFFSET_TUNING_BOX));

  // The host enumerates the new list on 136, and may pick a step then; the
  // gain is read from the slider after it.
  panel::refreshGainList(dialog);
  core::notifyHost(core::Notification::kGainListChanged);
  applySelectedGain(dialog, tuner_agc);
  panel::setIfLevel(dialog, carried.if_level);
}

// Offset tuning right after the switch-off, as the driver refuses it while
// direct sampling is on; then the gain mode before the gain it governs, and
// the IF stages last.
void leaveDirectSampling(PanelControls& dialog) {
  dongle::setDirectSampling(0);
  dongle::setOffsetTuning(dialog.isChecked(IDC_OFFSET_TUNING_BOX));
  const bool tuner_agc = dialog.isChecked(IDC_TUNER_AGC_BOX);
  dongle::setTunerAgc(tuner_agc);
  if (!tuner_agc) dongle::setTunerGain(panel::sliderGain(dialog));
  panel::reapplyIfGainPreset(dialog);
}

}  // namespace app
