// The panel's message handling after start-up: which control and code does
// what, and what the host is told.
#include "core/decimal_text.h"
#include "core/host_callback.h"
#include "core/plugin_state.h"
#include "gain/if_gain.h"
#include "gain/tuner_gain.h"
#include "panel_dialog.h"
#include "rtl-sdr.h"

namespace panel {

namespace {

// Runs for every change of the correction text: typed, stepped with the
// up-down, or written by the start-up. The driver answers -2 for the value
// already in force and -1 without a device; only a real change is news.
void onCorrectionChanged(PanelControls& dialog) {
  const int32_t ppm = core::parseCorrectionPpm(dialog.text(IDC_CORRECTION_EDIT));
  if (rtlsdr_set_freq_correction(core::state().device, ppm) == 0) {
    core::notifyHost(core::Notification::kLoChanged);
  }
}

}  // namespace

bool onCommand(PanelControls& dialog, int id, int code) {
  switch (id) {
    case IDC_CORRECTION_EDIT:
      if (code == kTextChanged) onCorrectionChanged(dialog);
      return true;
    case IDC_TUNER_AGC_BOX:
      gain::onTunerAgcClicked(dialog);
      return true;
    case IDC_RTL_AGC_BOX:
      gain::onRtlAgcClicked(dialog);
      return true;
    case IDC_IF_MODE_LIST:
      if (code == kSelectionChanged) gain::onIfModeChanged(dialog);
      return true;
    default:
      return false;
  }
}

bool onVScroll(PanelControls& dialog, int id, int request) {
  switch (id) {
    case IDC_GAIN_SLIDER:
      gain::onGainSliderScroll(dialog, request);
      return true;
    case IDC_IF_SLIDER:
      gain::onIfSliderScroll(dialog);
      return true;
    default:
      return false;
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
