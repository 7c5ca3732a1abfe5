// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The three sequences that configure a dongle, each pinned by every driver
// call it makes, questions included, and by where the host hears of it: the
// start-up of OpenHW, a switch to another dongle from the panel, and leaving
// direct sampling. Their orders differ on purpose; a change to one shows
// here as a changed row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "extio/extio_api.h"
#include "fake_rtlsdr.h"
#include "plugin_fixture.h"

namespace {

using ::testing::ElementsAreArray;
using testing_support::concat;
using testing_support::ifStageWrites;
using testing_support::PluginFixture;

// Where each notification came: the number of driver calls made before it.
std::mutex g_mutex;
std::vector<std::pair<std::size_t, int32_t>> g_notified;

void recordNotification(int32_t count, int32_t status, float, void*) {
  if (count >= 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_notified.emplace_back(fake::calls().size(), status);
}

// The driver's calls with each notification ("notify 100") in its place.
std::vector<std::string> timeline() {
  std::vector<std::string> events = fake::callTexts();
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_notified.rbegin(); it != g_notified.rend(); ++it) {
    events.insert(events.begin() + static_cast<std::ptrdiff_t>(it->first),
                  "notify " + std::to_string(it->second));
  }
  return events;
}

using Settings = std::vector<std::pair<int, const char*>>;  // ExtIoSetSetting index, value

struct SequenceCase {
  const char* name;
  rtlsdr_tuner tuner;
  Settings settings;
  std::vector<std::string> expected;
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

std::string caseName(const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; }

class Sequence : public PluginFixture, public ::testing::WithParamInterface<SequenceCase> {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    SetCallback(&recordNotification);
    forget();
    fake::setTuner(GetParam().tuner);
    for (const auto& [index, value] : GetParam().settings) ExtIoSetSetting(index, value);
  }
  void forget() {
    fake::clearCalls();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_notified.clear();
  }
};

// ---- Start-up: OpenHW and the panel's creation --------------------------------------------------

class StartUpSequence : public Sequence {};

TEST_P(StartUpSequence, MakesItsDriverCallsInOrder) {
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  ASSERT_TRUE(InitHW(name, model, &type));
  forget();
  ASSERT_TRUE(OpenHW());
  EXPECT_THAT(timeline(), ElementsAreArray(GetParam().expected));
}

const SequenceCase kStartUpCases[] = {
    {"Defaults",
     RTLSDR_TUNER_R820T,
     {},
     concat({"rtlsdr_get_device_usb_strings(0, 0, 0, 1)", "rtlsdr_open(1, 0)",
             "rtlsdr_set_sample_rate(0, 2400000)", "rtlsdr_set_direct_sampling(0, 0)",
             "rtlsdr_set_tuner_gain_mode(0, 0)", "rtlsdr_set_agc_mode(0, 0)",
             "rtlsdr_set_offset_tuning(0, 1)",
             // from the correction field's change, then the step's own
             "rtlsdr_set_freq_correction(0, 0)", "rtlsdr_set_freq_correction(0, 0)",
             "rtlsdr_get_device_name(0)", "rtlsdr_get_tuner_type(0)",
             "rtlsdr_get_tuner_gains(0, 0)", "rtlsdr_get_tuner_gains(0, 1)"},
            ifStageWrites(0, {60, 0, 0, 0, 90, 90}))},
    // The correction field's handler takes a new correction first and the
    // host hears 101 at once; tuner AGC off sends the stored step.
    {"ManualGainCorrectionAndDirectSampling",
     RTLSDR_TUNER_E4000,
     {{0, "0"}, {1, "0"}, {2, "1"}, {3, "12"}, {4, "140"}, {6, "0"}, {7, "1"}, {9, "2"}, {10, "1"}},
     concat({"rtlsdr_get_device_usb_strings(0, 0, 0, 1)", "rtlsdr_open(1, 0)",
             "rtlsdr_set_sample_rate(0, 3200000)", "rtlsdr_set_direct_sampling(0, 1)",
             "rtlsdr_set_tuner_gain_mode(0, 1)", "rtlsdr_set_agc_mode(0, 1)",
             "rtlsdr_set_offset_tuning(0, 0)", "rtlsdr_set_freq_correction(0, 12)", "notify 101",
             "rtlsdr_set_freq_correction(0, 12)", "rtlsdr_get_device_name(0)",
             "rtlsdr_get_tuner_type(0)", "rtlsdr_get_tuner_gains(0, 0)",
             "rtlsdr_get_tuner_gains(0, 1)", "rtlsdr_set_tuner_gain(0, 140)"},
            ifStageWrites(0, {-30, 0, 0, 10, 120, 90}))},  // Linearity, level index 2
};
INSTANTIATE_TEST_SUITE_P(Table, StartUpSequence, ::testing::ValuesIn(kStartUpCases), caseName);

// ---- Device switch: a pick in the device list ---------------------------------------------------

class DeviceSwitchSequence : public Sequence {
 protected:
  void SetUp() override {
    Sequence::SetUp();
    useTwoDongles();
  }
};

TEST_P(DeviceSwitchSequence, MakesItsDriverCallsInOrder) {
  initAndOpen();
  forget();
  ASSERT_TRUE(panel().userSelect(IDC_DEVICE_LIST, 1));
  EXPECT_THAT(timeline(), ElementsAreArray(GetParam().expected));
}

// Unlike the start-up, rate and correction come before direct sampling,
// and the host hears 100 and 136 in between.
const SequenceCase kDeviceSwitchCases[] = {
    {"TunerAgc",
     RTLSDR_TUNER_R820T,
     {},
     concat(
         {"rtlsdr_close(0)", "rtlsdr_get_device_usb_strings(1, 0, 0, 1)", "rtlsdr_open(1, 1)",
          "rtlsdr_set_sample_rate(1, 2400000)", "rtlsdr_set_freq_correction(1, 0)",
          "rtlsdr_set_direct_sampling(1, 0)", "notify 100", "rtlsdr_set_tuner_gain_mode(1, 0)",
          "rtlsdr_set_agc_mode(1, 0)", "rtlsdr_set_offset_tuning(1, 1)", "rtlsdr_get_tuner_type(1)",
          "rtlsdr_get_tuner_gains(1, 0)", "rtlsdr_get_tuner_gains(1, 1)", "notify 136"},
         ifStageWrites(1, {60, 0, 0, 0, 90, 90}))},
    // The new list selects the stored gain, which dongle 0 did not have.
    {"ManualGain",
     RTLSDR_TUNER_R820T,
     {{1, "0"}, {4, "197"}, {2, "1"}, {10, "2"}, {9, "3"}},
     concat({"rtlsdr_close(0)", "rtlsdr_get_device_usb_strings(1, 0, 0, 1)", "rtlsdr_open(1, 1)",
             "rtlsdr_set_sample_rate(1, 2400000)", "rtlsdr_set_freq_correction(1, 0)",
             "rtlsdr_set_direct_sampling(1, 0)", "notify 100", "rtlsdr_set_tuner_gain_mode(1, 1)",
             "rtlsdr_set_agc_mode(1, 1)", "rtlsdr_set_offset_tuning(1, 1)",
             "rtlsdr_get_tuner_type(1)", "rtlsdr_get_tuner_gains(1, 0)",
             "rtlsdr_get_tuner_gains(1, 1)", "notify 136", "rtlsdr_set_tuner_gain(1, 197)"},
            ifStageWrites(1, {60, 0, 0, 20, 90, 30}))},  // Sensitivity, level index 3
};
INSTANTIATE_TEST_SUITE_P(Table, DeviceSwitchSequence, ::testing::ValuesIn(kDeviceSwitchCases),
                         caseName);

// ---- Leaving direct sampling: "Disabled" picked again
// --------------------------------------------

class LeaveDirectSamplingSequence : public Sequence {};

TEST_P(LeaveDirectSamplingSequence, MakesItsDriverCallsInOrder) {
  initAndOpen();
  forget();
  ASSERT_TRUE(panel().userSelect(IDC_DIRECT_SAMPLING_LIST, 0));
  EXPECT_THAT(timeline(), ElementsAreArray(GetParam().expected));
}

// Offset tuning comes first here, and the correction and the rate are not
// sent again: the tuner's re-initialisation leaves them be.
const SequenceCase kLeaveDirectSamplingCases[] = {
    {"TunerAgc",
     RTLSDR_TUNER_E4000,
     {{7, "1"}, {6, "0"}},
     concat({"rtlsdr_set_direct_sampling(0, 0)", "rtlsdr_set_offset_tuning(0, 0)",
             "rtlsdr_set_tuner_gain_mode(0, 0)"},
            concat(ifStageWrites(0, {60, 0, 0, 0, 90, 90}), {"notify 101"}))},
    {"ManualGain",
     RTLSDR_TUNER_E4000,
     {{7, "2"}, {1, "0"}, {4, "140"}, {10, "1"}, {9, "2"}},
     concat({"rtlsdr_set_direct_sampling(0, 0)", "rtlsdr_set_offset_tuning(0, 1)",
             "rtlsdr_set_tuner_gain_mode(0, 1)", "rtlsdr_set_tuner_gain(0, 140)"},
            concat(ifStageWrites(0, {-30, 0, 0, 10, 120, 90}), {"notify 101"}))},
};
INSTANTIATE_TEST_SUITE_P(Table, LeaveDirectSamplingSequence,
                         ::testing::ValuesIn(kLeaveDirectSamplingCases), caseName);

}  // namespace
