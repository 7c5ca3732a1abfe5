// The panel's message handling after start-up: which control and code does
// what, and what the host is told. The start-up itself and the gain
// controls' own rules live beside their subsystems; the colours and the
// brushes of the lock indicator are the platform's.
#include <string>

#include "core/decimal_text.h"
#include "core/host_callback.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "gain/if_gain.h"
#include "gain/tuner_gain.h"
#include "panel_dialog.h"
#include "rtl-sdr.h"

namespace panel {

namespace {

constexpr int kNoRow = -1;

int onOff(bool checked) { return checked ? 1 : 0; }

// A text of the panel read as a rate: a negative number counts as a huge
// one, which the clamp then brings down to the top of the upper band.
uint32_t clampedRateOf(PanelControls& dialog, int id) {
  return core::clampSampleRate(static_cast<uint32_t>(core::parseDecimal(dialog.text(id))));
}

// Runs for every change of the correction text: typed, stepped with the
// up-down, or written by the start-up. The driver answers -2 for the value
// already in force and -1 without a device; only a real change is news.
void onCorrectionChanged(PanelControls& dialog) {
  const int32_t ppm = core::parseCorrectionPpm(dialog.text(IDC_CORRECTION_EDIT));
  if (rtlsdr_set_freq_correction(core::state().device, ppm) == 0) {
    core::notifyHost(core::Notification::kLoChanged);
  }
}

void onSampleRatePicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_SAMPLE_RATE_LIST);
  if (!core::isRow(row, core::kSampleRateTable.size())) return;
  rtlsdr_set_sample_rate(core::state().device, core::kSampleRateTable[row].rate_hz);
  core::notifyHost(core::Notification::kSampleRateChanged);
}

// Every keystroke lands here, so a partly typed rate is clamped at once.
// The write-back is the platform's text write, not an edit, and raises no
// edit update of its own. A rate the driver refuses (no device) leaves the
// user's text alone.
void onSampleRateTyped(PanelControls& dialog) {
  const uint32_t rate_hz = clampedRateOf(dialog, IDC_SAMPLE_RATE_LIST);
  if (rtlsdr_set_sample_rate(core::state().device, rate_hz) != 0) return;
  dialog.setText(IDC_SAMPLE_RATE_LIST, std::to_string(rate_hz));
  core::notifyHost(core::Notification::kSampleRateChanged);
}

// The worker reads the block size, but the list is disabled while it runs.
void onBufferSizePicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_BUFFER_SIZE_LIST);
  if (!core::isRow(row, core::kBufferSizeTableKib.size())) return;
  core::state().block_bytes = core::kBufferSizeTableKib[row] * 1024;
  core::notifyHost(core::Notification::kSampleRateChanged);
}

// Leaving direct sampling re-initialises the tuner in the driver, which
// forgets its gain mode, gain and IF stages; they are sent again from the
// panel. Entering it leaves the tuner in standby and touches no gain.
void onDirectSamplingPicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_DIRECT_SAMPLING_LIST);
  if (row == kNoRow) return;
  rtlsdr_dev* device = core::state().device;
  rtlsdr_set_direct_sampling(device, row);
  if (row == 0) {
    rtlsdr_set_offset_tuning(device, onOff(dialog.isChecked(IDC_OFFSET_TUNING_BOX)));
    const bool tuner_agc = dialog.isChecked(IDC_TUNER_AGC_BOX);
    gain::setTunerAgc(device, tuner_agc);
    if (!tuner_agc) rtlsdr_set_tuner_gain(device, -dialog.sliderPos(IDC_GAIN_SLIDER));
    gain::reapplyIfGainPreset(dialog);
  }
  core::notifyHost(core::Notification::kLoChanged);
}

// Closes the dongle in use and opens the one picked, carrying the panel's
// settings over to it. The panel's values are read before the close, the
// new dongle's gain list decides the gain afterwards: the stored tuner gain
// is selected again, not the gain in force before. The list is disabled
// while streaming, so no read loop runs on the closed handle.
void onDevicePicked(PanelControls& dialog) {
  const int row = dialog.selectedRow(IDC_DEVICE_LIST);
  // The driver would take -1 as index 0xFFFFFFFF, which can open a USB
  // device that is no dongle at all.
  if (row == kNoRow) return;
  core::PluginState& s = core::state();

  const int32_t ppm = core::parseCorrectionPpm(dialog.text(IDC_CORRECTION_EDIT));
  const uint32_t rate_hz = clampedRateOf(dialog, IDC_SAMPLE_RATE_LIST);
  const int32_t if_level = -dialog.sliderPos(IDC_IF_SLIDER);

  rtlsdr_close(s.device);
  s.device = nullptr;
  // The driver can answer 0 without a handle; that is a failed open too.
  rtlsdr_dev_t* device = nullptr;
  if (rtlsdr_open(&device, static_cast<uint32_t>(row)) < 0 || !device) {
    core::showErrorBox(core::kOpenFailedMessage);
    return;
  }
  s.device = device;

  rtlsdr_set_sample_rate(device, rate_hz);
  rtlsdr_set_freq_correction(device, ppm);
  rtlsdr_set_direct_sampling(device, dialog.selectedRow(IDC_DIRECT_SAMPLING_LIST));
  core::notifyHost(core::Notification::kSampleRateChanged);

  const bool tuner_agc = dialog.isChecked(IDC_TUNER_AGC_BOX);
  gain::setTunerAgc(device, tuner_agc);
  rtlsdr_set_agc_mode(device, onOff(dialog.isChecked(IDC_RTL_AGC_BOX)));
  rtlsdr_set_offset_tuning(device, onOff(dialog.isChecked(IDC_OFFSET_TUNING_BOX)));

  gain::refreshGainList(dialog);
  core::notifyHost(core::Notification::kGainListChanged);

  if (tuner_agc) {
    dialog.setText(IDC_GAIN_LABEL, "AGC");
  } else {
    const int32_t gain_tenth_db = -dialog.sliderPos(IDC_GAIN_SLIDER);
    gain::showGain(dialog, gain_tenth_db);
    rtlsdr_set_tuner_gain(device, gain_tenth_db);
  }
  gain::setIfLevel(dialog, if_level);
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
    case IDC_TUNER_AGC_BOX: gain::onTunerAgcClicked(dialog); return true;
    case IDC_RTL_AGC_BOX: gain::onRtlAgcClicked(dialog); return true;
    case IDC_OFFSET_TUNING_BOX:
      rtlsdr_set_offset_tuning(core::state().device,
                               onOff(dialog.isChecked(IDC_OFFSET_TUNING_BOX)));
      return true;
    case IDC_IF_MODE_LIST:
      if (code == kSelectionChanged) gain::onIfModeChanged(dialog);
      return true;
    default: return false;
  }
}

bool onVScroll(PanelControls& dialog, int id, int request) {
  switch (id) {
    case IDC_GAIN_SLIDER: gain::onGainSliderScroll(dialog, request); return true;
    case IDC_IF_SLIDER: gain::onIfSliderScroll(dialog); return true;
    case IDC_CORRECTION_UPDOWN:
      // The up-down rewrites the correction text itself, which arrives as
      // that edit's text change.
      return true;
    default: return false;
  }
}

void onClose(PanelControls& dialog) { dialog.hide(); }

void onDestroy() {
  core::PluginState& s = core::state();
  s.gain_list.reset();
  s.gain_count = 0;
  s.panel = nullptr;
}

StaticColour onCtlColorStatic(int id) {
  if (id != IDC_LOCK_LABEL) return StaticColour::kDefault;
  return core::state().pll_state != 0 ? StaticColour::kRed : StaticColour::kGreen;
}

}  // namespace panel
