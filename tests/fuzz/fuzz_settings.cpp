// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// libFuzzer target: the host's settings calls. The input chooses the dongles
// and their tuner, a run of ExtIoSetSetting calls (any index, any text), and
// what the user does on the panel afterwards; then the settings are read
// back. Checked for every input:
//  - an index outside 0..10 is refused by ExtIoGetSetting with -1 and
//    nothing written, and ignored by ExtIoSetSetting;
//  - every stored setting stays in its range, whatever the text;
//  - before OpenHW every value reads 0; after it every value is a plain
//    "%d" text, in its setting's range, under the setting's own name;
//  - what was read, written back and read after a re-open is read again,
//    and a second round changes nothing (a list with no row, -1, is the one
//    value the host cannot give back; the stored one stands in for it).
// Runs on the fake driver and the headless panel. Leaves out the effect of
// each setting on the dongle, which the settings tests check.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/decimal_text.h"
#include "core/headless/headless_message_box.h"
#include "dongle/dongle.h"
#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "panel/headless/headless_panel_controls.h"
#include "white_box.h"

namespace {

constexpr int kSettingCount = 11;
constexpr std::array<const char*, kSettingCount> kNames = {
    "SampleRate",   "TunerAGC",       "RTLAGC", "FreqCorrection", "TunerGain",      "BufferSize",
    "OffsetTuning", "DirectSampling", "Device", "E4000IFGain",    "E4000IFGainMode"};
constexpr std::size_t kHostTextBytes = 1024;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "settings: %s\n", what.c_str());
  std::abort();
}

void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

int pickIndex(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegral<int>();
    case 1: return in.PickValueInArray({INT_MIN, -1, 11, 12, INT_MAX});
    default: return in.ConsumeIntegralInRange(0, kSettingCount - 1);
  }
}

struct Range {
  int32_t low, high;
};

// Every range is the setting's; the gain's is checked against the tuner's
// steps instead, the device's against the dongles found.
Range rangeOf(int index, uint32_t devices) {
  switch (index) {
    case 0: return {0, 9};
    case 1:
    case 2:
    case 6: return {0, 1};
    case 3: return {-999, 999};
    case 5: return {0, 8};
    case 7: return {0, 2};
    case 8: return {0, static_cast<int32_t>(devices) - 1};
    case 9: return {0, 5};
    case 10: return {0, 2};
    default: return {INT32_MIN, INT32_MAX};
  }
}

void checkStoredRanges(const core::StoredSettings& s) {
  const std::pair<int32_t, Range> fields[] = {
      {s.sample_rate_index, {0, 9}},   {s.tuner_agc, {0, 1}},         {s.rtl_agc, {0, 1}},
      {s.correction_ppm, {-999, 999}}, {s.buffer_size_index, {0, 8}}, {s.offset_tuning, {0, 1}},
      {s.direct_sampling, {0, 2}},     {s.if_level_index, {0, 5}},    {s.if_mode, {0, 2}},
  };
  for (const auto& [value, range] : fields) {
    check(value >= range.low && value <= range.high,
          "a stored setting left its range: " + std::to_string(value));
  }
}

bool sameStored(const core::StoredSettings& a, const core::StoredSettings& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

using Values = std::array<std::string, kSettingCount>;

// Reads every setting and checks the refusals around them.
Values readAll(bool open) {
  for (int index : {-1, kSettingCount, INT_MIN, INT_MAX}) {
    char name[kHostTextBytes];
    char value[kHostTextBytes];
    std::memset(name, 'Z', sizeof name);
    std::memset(value, 'Z', sizeof value);
    check(ExtIoGetSetting(index, name, value) == -1, "index " + std::to_string(index) + " taken");
    check(name[0] == 'Z' && value[0] == 'Z', "a refused read wrote");
  }
  Values values;
  std::vector<int32_t> steps;
  for (int i = 0;; ++i) {
    float gain_db = 0;
    if (GetAttenuators(i, &gain_db) != 0) break;
    steps.push_back(static_cast<int32_t>(gain_db * 10.0f + (gain_db < 0 ? -0.5f : 0.5f)));
  }
  for (int index = 0; index < kSettingCount; ++index) {
    char name[kHostTextBytes];
    char value[kHostTextBytes];
    std::memset(name, 'Z', sizeof name);
    std::memset(value, 'Z', sizeof value);
    check(ExtIoGetSetting(index, name, value) == 0, "index " + std::to_string(index) + " refused");
    check(std::strcmp(name, kNames[index]) == 0, std::string("name ") + name);
    const std::string text = value;
    const int32_t number = core::parseDecimal(text);
    check(text == std::to_string(number), "value text '" + text + "' is not plain %d");
    const std::string what = std::string(kNames[index]) + " = " + text;
    if (!open) {
      check(number == 0, "without a panel " + what);
    } else if (index == 4) {
      bool is_step = false;
      for (int32_t step : steps) is_step = is_step || step == number;
      check(is_step, what + " is no step of the tuner");
    } else {
      const Range range = rangeOf(index, dongle::deviceCount());
      // Only a list can have no row; of the lists only the rate can lose
      // it, to a typed rate.
      const bool no_row = index == 0 && number == -1;
      check(no_row || (number >= range.low && number <= range.high), what + " out of range");
    }
    values[index] = text;
  }
  return values;
}

void writeAll(const Values& values) {
  for (int index = 0; index < kSettingCount; ++index) ExtIoSetSetting(index, values[index].c_str());
}

void reopen() {
  CloseHW();
  check(OpenHW(), "OpenHW after the settings failed");
}

panel::headless::HeadlessPanelControls& thePanel() {
  auto* dialog = panel::headless::HeadlessPanelControls::current();
  if (!dialog) fail("no panel after OpenHW");
  return *dialog;
}

// What a user may do between the open and the host's read-back.
void userActions(FuzzedDataProvider& in) {
  const int actions = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < actions && panel::headless::HeadlessPanelControls::current(); ++i) {
    auto& p = thePanel();
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0: p.userSelect(IDC_SAMPLE_RATE_LIST, in.ConsumeIntegralInRange(-1, 10)); break;
      case 1: p.userType(IDC_SAMPLE_RATE_LIST, in.ConsumeRandomLengthString(12)); break;
      case 2: p.userType(IDC_CORRECTION_EDIT, in.ConsumeRandomLengthString(8)); break;
      case 3: p.userStepUpDown(in.ConsumeIntegralInRange(-2000, 2000)); break;
      case 4:
        p.userClick(
            in.PickValueInArray({IDC_TUNER_AGC_BOX, IDC_RTL_AGC_BOX, IDC_OFFSET_TUNING_BOX}));
        break;
      case 5:
        p.userScroll(IDC_GAIN_SLIDER, in.ConsumeIntegralInRange(0, 8),
                     in.ConsumeIntegralInRange(-600, 100));
        break;
      case 6:
        p.userScroll(IDC_IF_SLIDER, panel::kThumbPosition, in.ConsumeIntegralInRange(-6, 1));
        break;
      case 7:
        p.userSelect(
            in.PickValueInArray({IDC_BUFFER_SIZE_LIST, IDC_DIRECT_SAMPLING_LIST, IDC_IF_MODE_LIST}),
            in.ConsumeIntegralInRange(-1, 9));
        break;
      case 8: p.userSelect(IDC_DEVICE_LIST, in.ConsumeIntegralInRange(0, 3)); break;
      default: SetAttenuator(in.ConsumeIntegralInRange(-1, 30)); break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  fake::reset();
  fake::setDongleCount(in.ConsumeIntegralInRange(1, 3));
  fake::setTuner(static_cast<rtlsdr_tuner>(in.ConsumeIntegralInRange(0, 6)));
  extio::resetPlugin();
  core::headless::clearMessageBoxes();

  const int writes = in.ConsumeIntegralInRange(0, 24);
  for (int i = 0; i < writes; ++i) {
    const int index = pickIndex(in);
    const std::string text = in.ConsumeRandomLengthString(24);
    const bool no_text = in.ConsumeBool();
    const core::StoredSettings before = white_box::storedSettings();
    ExtIoSetSetting(index, no_text ? nullptr : text.c_str());
    if (no_text || index < 0 || index >= kSettingCount) {
      check(sameStored(before, white_box::storedSettings()),
            "index " + std::to_string(index) + (no_text ? " without a text" : "") + " stored");
    }
    checkStoredRanges(white_box::storedSettings());
  }
  readAll(false);

  char name[16];
  char model[16];
  int type = 0;
  check(InitHW(name, model, &type), "InitHW failed");
  check(OpenHW(), "OpenHW failed");
  userActions(in);
  if (!panel::headless::HeadlessPanelControls::current()) fail("the panel went away");

  const Values first = readAll(true);
  writeAll(first);
  const core::StoredSettings written = white_box::storedSettings();
  reopen();
  const Values second = readAll(true);
  for (int index = 0; index < kSettingCount; ++index) {
    if (first[index] == "-1") continue;  // no row to give back
    check(second[index] == first[index], std::string(kNames[index]) + " read " + first[index] +
                                             ", wrote it back, read " + second[index]);
  }
  writeAll(second);
  check(sameStored(written, white_box::storedSettings()), "the second write stored something else");
  reopen();
  const Values third = readAll(true);
  check(third == second, "a second round trip changed a value");

  CloseHW();
  return 0;
}
