// The panel's start-up: fills the controls from the stored settings and
// hands the non-gain settings to the dongle, in the order the dongle should
// receive them. The gain column and the IF column follow, in that order.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/decimal_text.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "gain/if_gain.h"
#include "gain/tuner_gain.h"
#include "dongle/dongle.h"
#include "panel_dialog.h"

namespace panel {

namespace {

constexpr const char* kDirectSamplingRows[] = {"Disabled", "I input", "Q input"};
constexpr const char* kIfModeRows[] = {"Default", "Linearity", "Sensitivity"};
constexpr int kCorrectionTextChars = 4;

std::string format(const char* pattern, int value) {
  char text[32];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

}  // namespace

void onInitDialog(PanelControls& dialog) {
  core::PluginState& s = core::state();
  core::StoredSettings& stored = s.stored;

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
  s.block_bytes = core::kBufferSizeTableKib[stored.buffer_size_index] * 1024;

  gain::startGainColumn(dialog);
  gain::startIfColumn(dialog);
}

}  // namespace panel
