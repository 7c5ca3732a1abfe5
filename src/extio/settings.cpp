// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The eleven settings the host saves and restores for the plug-in, which
// keeps no file or registry entry of its own. Reading takes the live values
// from the panel's controls; writing fills the stored settings, which take
// effect at the next OpenHW. Neither call touches the driver or shows
// anything.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "core/decimal_text.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "extio_api.h"
#include "gain/if_gain.h"
#include "guard.h"
#include "panel/any_thread_panel.h"

namespace {

// The host's name and value fields; the texts written are far shorter (at
// most 15 and 11 characters), so both always end with their terminator.
constexpr std::size_t kHostTextBytes = 1024;

constexpr std::size_t kDirectSamplingModes = 3;

int32_t onOff(bool on) { return on ? 1 : 0; }

struct Setting {
  const char* name;
  // The value as the panel shows it; with no panel every read is 0.
  int32_t (*read)(panel::PanelControls& panel);
  // Stores the host's value. Ranged settings ignore anything outside their
  // range, negative values included.
  void (*store)(core::StoredSettings& stored, int32_t value);
};

constexpr std::array<Setting, 11> kSettings = {{
    {"SampleRate", [](panel::PanelControls& p) { return p.selectedRow(IDC_SAMPLE_RATE_LIST); },
     [](core::StoredSettings& s, int32_t v) {
       if (core::isRow(v, core::kSampleRateTable.size())) s.sample_rate_index = v;
     }},
    {"TunerAGC", [](panel::PanelControls& p) { return onOff(p.isChecked(IDC_TUNER_AGC_BOX)); },
     [](core::StoredSettings& s, int32_t v) { s.tuner_agc = onOff(v != 0); }},
    {"RTLAGC", [](panel::PanelControls& p) { return onOff(p.isChecked(IDC_RTL_AGC_BOX)); },
     [](core::StoredSettings& s, int32_t v) { s.rtl_agc = onOff(v != 0); }},
    {"FreqCorrection",
     [](panel::PanelControls& p) { return core::parseCorrectionPpm(p.text(IDC_CORRECTION_EDIT)); },
     [](core::StoredSettings& s, int32_t v) {
       s.correction_ppm = std::clamp(v, core::kMinCorrectionPpm, core::kMaxCorrectionPpm);
     }},
    // Any gain is kept: the next gain list decides whether it is a step.
    {"TunerGain", [](panel::PanelControls& p) { return -p.sliderPos(IDC_GAIN_SLIDER); },
     [](core::StoredSettings& s, int32_t v) { s.tuner_gain_tenth_db = v; }},
    {"BufferSize", [](panel::PanelControls& p) { return p.selectedRow(IDC_BUFFER_SIZE_LIST); },
     [](core::StoredSettings& s, int32_t v) {
       if (core::isRow(v, core::kBufferSizeTableKib.size())) s.buffer_size_index = v;
     }},
    {"OffsetTuning",
     [](panel::PanelControls& p) { return onOff(p.isChecked(IDC_OFFSET_TUNING_BOX)); },
     [](core::StoredSettings& s, int32_t v) { s.offset_tuning = onOff(v != 0); }},
    {"DirectSampling",
     [](panel::PanelControls& p) { return p.selectedRow(IDC_DIRECT_SAMPLING_LIST); },
     [](core::StoredSettings& s, int32_t v) {
       if (core::isRow(v, kDirectSamplingModes)) s.direct_sampling = v;
     }},
    // Any index is kept: OpenHW replaces one that names no dongle by 0.
    {"Device", [](panel::PanelControls& p) { return p.selectedRow(IDC_DEVICE_LIST); },
     [](core::StoredSettings& s, int32_t v) { s.device_index = v; }},
    {"E4000IFGain", [](panel::PanelControls& p) { return -p.sliderPos(IDC_IF_SLIDER); },
     [](core::StoredSettings& s, int32_t v) {
       if (core::isRow(v, gain::kIfLevelTable.size())) s.if_level_index = v;
     }},
    {"E4000IFGainMode", [](panel::PanelControls& p) { return p.selectedRow(IDC_IF_MODE_LIST); },
     [](core::StoredSettings& s, int32_t v) {
       if (core::isRow(v, gain::kIfModes)) s.if_mode = v;
     }},
}};

}  // namespace

extern "C" {

// A host that passes no buffer gets the refusal, as for an unknown index.
int EXTIO_CALL ExtIoGetSetting(int index, char* name, char* value) {
  return extio::guard(-1, [&] {
    if (!core::isRow(index, kSettings.size()) || !name || !value) return -1;
    const Setting& setting = kSettings[index];
    const int32_t setting_value = setting.read(panel::anyThreadPanel());
    std::snprintf(name, kHostTextBytes, "%s", setting.name);
    std::snprintf(value, kHostTextBytes, "%d", static_cast<int>(setting_value));
    return 0;
  });
}

// A value that is no number reads as 0 and is stored as such; a missing
// text is ignored.
void EXTIO_CALL ExtIoSetSetting(int index, const char* value) {
  extio::guard([&] {
    if (!core::isRow(index, kSettings.size()) || !value) return;
    kSettings[index].store(core::state().stored, core::parseDecimal(value));
  });
}

}  // extern "C"
