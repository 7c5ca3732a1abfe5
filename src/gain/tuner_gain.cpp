// The tuner gain steps and what moves them: the panel's slider and AGC
// boxes and the host's attenuator calls. Driver answers to gain and gain-mode
// changes are not looked at: the panel and the current gain follow the
// user's or the host's choice either way.
#include "tuner_gain.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/host_callback.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "if_gain.h"
#include "rtl-sdr.h"

namespace gain {

namespace {

int32_t sliderGain(panel::PanelControls& dialog) { return -dialog.sliderPos(IDC_GAIN_SLIDER); }

bool isStep(int32_t index) {
  const core::PluginState& s = core::state();
  return s.gain_list && index >= 0 && index < s.gain_count;
}

// The driver copies its whole list and takes no size, so a list is only read
// into room that its own count has sized; the lowest kMaxGainSteps are kept.
// Answers the number of steps written into `list`, 0 when the driver has
// none to give (no device).
int32_t readDriverSteps(rtlsdr_dev* device, core::GainList& list) {
  const int count = rtlsdr_get_tuner_gains(device, nullptr);
  if (count <= 0) return 0;
  std::vector<int> steps(static_cast<std::size_t>(count));
  rtlsdr_get_tuner_gains(device, steps.data());
  const std::size_t kept = std::min(steps.size(), list.size());
  std::copy_n(steps.begin(), kept, list.begin());
  return static_cast<int32_t>(kept);
}

// The step that gain g settles on for a scroll request: a g between two
// steps goes to the higher one on line up, the lower one on line down, and
// otherwise to the nearer one, a tie going up. A g on a step, or outside the
// list, stays.
int32_t snapToStep(const core::GainList& list, int32_t count, int32_t g, int request) {
  for (int32_t i = 0; i + 1 < count; ++i) {
    const int64_t lo = list[i];
    const int64_t hi = list[i + 1];
    if (lo < g && g < hi) {
      const bool nearer_lo = g - lo < hi - g && request != panel::kLineUp;
      return static_cast<int32_t>(nearer_lo || request == panel::kLineDown ? lo : hi);
    }
  }
  return g;
}

}  // namespace

const char* tunerGainLabel(int tuner_type) {
  return core::isRow(tuner_type, kTunerGainLabels.size()) ? kTunerGainLabels[tuner_type]
                                                          : kTunerGainLabels[0];
}

void showGain(panel::PanelControls& dialog, int32_t gain_tenth_db) {
  char text[32];
  std::snprintf(text, sizeof text, "%2.1f dB", gain_tenth_db / 10.0);
  dialog.setText(IDC_GAIN_LABEL, text);
}

void refreshGainList(panel::PanelControls& dialog) {
  core::PluginState& s = core::state();
  if (!s.gain_list) s.gain_list = std::make_unique<core::GainList>();
  core::GainList& list = *s.gain_list;

  dialog.setText(IDC_GAIN_CAPTION, tunerGainLabel(rtlsdr_get_tuner_type(s.device)));
  s.gain_count = std::max(readDriverSteps(s.device, list), 1);

  dialog.setSliderMin(IDC_GAIN_SLIDER, -list[s.gain_count - 1]);
  dialog.setSliderMax(IDC_GAIN_SLIDER, -list[0]);
  dialog.clearSliderTicks(IDC_GAIN_SLIDER);
  for (int32_t i = 0; i < s.gain_count; ++i) dialog.addSliderTick(IDC_GAIN_SLIDER, -list[i]);

  // The stored setting, not the gain in force before: a new dongle starts
  // from what the host asked for.
  int32_t selected = 0;
  for (int32_t i = 0; i < s.gain_count; ++i) {
    if (list[i] == s.stored.tuner_gain_tenth_db) selected = i;
  }
  dialog.setSliderPos(IDC_GAIN_SLIDER, -list[selected]);
  s.current_gain_tenth_db = list[selected];
}

void startGainColumn(panel::PanelControls& dialog) {
  core::PluginState& s = core::state();
  s.gain_list = std::make_unique<core::GainList>();
  refreshGainList(dialog);
  if (s.stored.tuner_agc) {
    dialog.enable(IDC_GAIN_SLIDER, false);
    dialog.setText(IDC_GAIN_LABEL, "AGC");
    return;
  }
  const int32_t g = sliderGain(dialog);
  showGain(dialog, g);
  rtlsdr_set_tuner_gain(s.device, g);
}

void onGainSliderScroll(panel::PanelControls& dialog, int request) {
  core::PluginState& s = core::state();
  int32_t g = sliderGain(dialog);
  if (s.gain_list) g = snapToStep(*s.gain_list, s.gain_count, g, request);
  dialog.setSliderPos(IDC_GAIN_SLIDER, -g);
  showGain(dialog, g);
  // A drag reports every position; only the first report on a new step is
  // news for the tuner and the host.
  if (g == s.current_gain_tenth_db) return;
  s.current_gain_tenth_db = g;
  rtlsdr_set_tuner_gain(s.device, g);
  reapplyIfGainPreset(dialog);
  core::notifyHost(core::Notification::kGainChanged);
}

void onTunerAgcClicked(panel::PanelControls& dialog) {
  rtlsdr_dev* device = core::state().device;
  if (dialog.isChecked(IDC_TUNER_AGC_BOX)) {
    setTunerAgc(device, true);
    dialog.enable(IDC_GAIN_SLIDER, false);
    dialog.setText(IDC_GAIN_LABEL, "AGC");
  } else {
    // Sent even when it equals the current gain: under AGC the tuner's own
    // gain has wandered from it.
    const int32_t g = sliderGain(dialog);
    setTunerAgc(device, false);
    dialog.enable(IDC_GAIN_SLIDER, true);
    showGain(dialog, g);
    rtlsdr_set_tuner_gain(device, g);
  }
  reapplyIfGainPreset(dialog);
}

void setTunerAgc(rtlsdr_dev* device, bool tuner_agc) {
  rtlsdr_set_tuner_gain_mode(device, tuner_agc ? 0 : 1);
}

void onRtlAgcClicked(panel::PanelControls& dialog) {
  rtlsdr_set_agc_mode(core::state().device, dialog.isChecked(IDC_RTL_AGC_BOX) ? 1 : 0);
}

int stepGainDb(int32_t index, float* gain_db) {
  if (!isStep(index) || !gain_db) return -1;
  *gain_db = static_cast<float>((*core::state().gain_list)[index] / 10.0);
  return 0;
}

int selectStep(panel::PanelControls& dialog, int32_t index) {
  if (!isStep(index)) return -1;
  core::PluginState& s = core::state();
  const int32_t g = (*s.gain_list)[index];
  dialog.setSliderPos(IDC_GAIN_SLIDER, -g);
  // The box on the panel decides, not the stored setting: the user may have
  // switched AGC since.
  if (!dialog.isChecked(IDC_TUNER_AGC_BOX)) {
    showGain(dialog, g);
    if (g != s.current_gain_tenth_db) {
      rtlsdr_set_tuner_gain(s.device, g);
      reapplyIfGainPreset(dialog);
    }
  }
  s.current_gain_tenth_db = g;
  return 0;
}

int currentStepIndex() {
  const core::PluginState& s = core::state();
  if (!s.gain_list || s.gain_count <= 0) return -1;
  const auto begin = s.gain_list->begin();
  const auto end = begin + s.gain_count;
  const auto it = std::find(begin, end, s.current_gain_tenth_db);
  return it == end ? -1 : static_cast<int>(it - begin);
}

}  // namespace gain
