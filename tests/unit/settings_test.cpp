// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The eleven settings through the host's two calls: the round trip from the
// stored settings over the panel back to the host, how each stored value is
// kept, clamped or ignored, the decimal-text rule with its saturation, the
// refused indexes and pointers, and the reads once the panel is gone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "plugin_fixture.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::PluginFixture;

// Drives the settings through ExtIoSetSetting and ExtIoGetSetting and watches both places a value
// can live. Storing writes core::state().stored, while reading takes the value from the open
// panel, so the two may differ until a device is opened or switched. Most tests therefore store
// first and call initAndOpen afterwards, or reset the plug-in to get back to the defaults. The
// helpers turn either side into a full set of eleven values, so a change to the wrong setting
// shows as well.
constexpr std::size_t kHostField = 1024;

// The position in this list is the index the host passes, so the order must agree with fields()
// and with each list of expected values below.
const char* const kNames[] = {"SampleRate", "TunerAGC",    "RTLAGC",         "FreqCorrection",
                              "TunerGain",  "BufferSize",  "OffsetTuning",   "DirectSampling",
                              "Device",     "E4000IFGain", "E4000IFGainMode"};

// A host's two 1024-byte fields, filled with a mark so a test sees how far a
// write went.
struct HostFields {
  char name[kHostField];
  char value[kHostField];
  HostFields() {
    std::memset(name, '#', sizeof name);
    std::memset(value, '#', sizeof value);
  }
  // Looks at every byte of both fields, so even a lone terminator written by a refused call is
  // noticed.
  bool untouched() const {
    for (std::size_t i = 0; i < kHostField; ++i) {
      if (name[i] != '#' || value[i] != '#') return false;
    }
    return true;
  }
};

class Settings : public PluginFixture {
 protected:
  // "Name=value" of every setting as the host reads it.
  static std::vector<std::string> readAll() {
    std::vector<std::string> all;
    for (int i = 0; i < 11; ++i) {
      HostFields f;
      EXPECT_EQ(ExtIoGetSetting(i, f.name, f.value), 0) << i;
      all.push_back(std::string(f.name) + "=" + f.value);
    }
    return all;
  }
  // Returning f.value as a string relies on the plug-in's terminator, because the fill marks
  // contain no zero byte.
  static std::string value(int index) {
    HostFields f;
    EXPECT_EQ(ExtIoGetSetting(index, f.name, f.value), 0) << index;
    return f.value;
  }
};

// Lays the stored settings out in the host's index order, so that fields(s)[i] is what
// ExtIoSetSetting(i, ...) writes.
std::array<int32_t, 11> fields(const core::StoredSettings& s) {
  return {s.sample_rate_index,   s.tuner_agc,         s.rtl_agc,       s.correction_ppm,
          s.tuner_gain_tenth_db, s.buffer_size_index, s.offset_tuning, s.direct_sampling,
          s.device_index,        s.if_level_index,    s.if_mode};
}

TEST_F(Settings, AllElevenTravelFromTheHostOverThePanelBack) {
  const char* const texts[] = {"9", "0", "1", "-12", "197", "8", "0", "2", "1", "4", "2"};
  fake::setDongleCount(2);
  for (int i = 0; i < 11; ++i) ExtIoSetSetting(i, texts[i]);
  initAndOpen();

  std::vector<std::string> expected;
  for (int i = 0; i < 11; ++i) expected.push_back(std::string(kNames[i]) + "=" + texts[i]);
  EXPECT_THAT(readAll(), ElementsAreArray(expected));

  // They reached the dongle too.
  EXPECT_THAT(fake::callTexts("rtlsdr_open"), ElementsAre("rtlsdr_open(1, 1)"));
  const auto dongle = fake::device(1);
  EXPECT_EQ(dongle->sample_rate_hz, 250000u);
  EXPECT_EQ(dongle->freq_correction_ppm, -12);
  EXPECT_EQ(dongle->tuner_gain_tenth_db, 197);
  EXPECT_EQ(dongle->direct_sampling, 2);
  EXPECT_EQ(white_box::blockBytes(), 262144u);
}

TEST_F(Settings, WhatTheHostReadsItCanStoreBackUnchanged) {
  fake::setDongleCount(3);
  initAndOpen();
  auto& p = panel();
  ASSERT_TRUE(p.userSelect(IDC_DEVICE_LIST, 2));
  ASSERT_TRUE(p.userClick(IDC_TUNER_AGC_BOX));
  ASSERT_TRUE(p.userScroll(IDC_GAIN_SLIDER, panel::kThumbPosition, -372));
  ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, 1));
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbPosition, -5));
  ASSERT_TRUE(p.userType(IDC_CORRECTION_EDIT, "-7"));  // digits only: "7"
  const std::vector<std::string> saved = readAll();
  EXPECT_THAT(saved,
              ElementsAre("SampleRate=3", "TunerAGC=0", "RTLAGC=0", "FreqCorrection=7",
                          "TunerGain=372", "BufferSize=6", "OffsetTuning=1", "DirectSampling=0",
                          "Device=2", "E4000IFGain=5", "E4000IFGainMode=1"));
  CloseHW();

  extio::resetPlugin();
  for (int i = 0; i < 11; ++i) {
    const std::string& text = saved[i];
    ExtIoSetSetting(i, text.substr(text.find('=') + 1).c_str());
  }
  const core::StoredSettings& s = white_box::storedSettings();
  EXPECT_THAT(fields(s), ElementsAre(3, 0, 0, 7, 372, 6, 1, 0, 2, 5, 1));
}

TEST_F(Settings, NamesAndValuesAreTerminatedAndWriteNoFurther) {
  white_box::storedSettings().correction_ppm = -999;
  initAndOpen();
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(kNames[i]);
    HostFields f;
    ASSERT_EQ(ExtIoGetSetting(i, f.name, f.value), 0);
    EXPECT_STREQ(f.name, kNames[i]);
    const std::size_t name_chars = std::strlen(f.name);
    const std::size_t value_chars = std::strlen(f.value);
    EXPECT_EQ(f.name[name_chars + 1], '#');
    EXPECT_EQ(f.value[value_chars + 1], '#');
  }
  EXPECT_EQ(value(3), "-999");
}

// For a text that is ignored, the expected number is the default: 3 for the sample rate row, 6 for
// the buffer size row.
struct StoreCase {
  int index;
  const char* text;
  int32_t expected;  // the stored field afterwards, from the defaults
};

TEST_F(Settings, EachValueIsKeptClampedOrIgnoredByItsRange) {
  const StoreCase cases[] = {
      // Ranged settings ignore anything outside, negatives included.
      {0, "0", 0},
      {0, "9", 9},
      {0, "10", 3},
      {0, "-1", 3},
      {5, "8", 8},
      {5, "9", 6},
      {5, "-1", 6},
      {7, "2", 2},
      {7, "3", 0},
      {7, "-1", 0},
      {9, "5", 5},
      {9, "6", 0},
      {9, "-1", 0},
      {9, "4294967296", 0},
      {10, "2", 2},
      {10, "7", 0},
      {10, "-1", 0},
      // On/off settings: any number but 0 is on.
      {1, "5", 1},
      {1, "0", 0},
      {1, "abc", 0},
      {1, "-99999999999", 1},
      {2, "-7", 1},
      {2, "", 0},
      {6, "0", 0},
      {6, "x1", 0},
      {6, "2", 1},
      // The correction is clamped.
      {3, "-1000", -999},
      {3, "1500", 999},
      {3, "-999", -999},
      {3, "  +42ppm", 42},
      {3, "99999999999", 999},
      {3, "-99999999999", -999},
      // Tuner gain and device index are kept as given.
      {4, "2147483647", INT_MAX},
      {4, "2147483648", INT_MAX},
      {4, "99999999999999999999", INT_MAX},
      {4, "-2147483648", INT_MIN},
      {4, "-2147483649", INT_MIN},
      {4, "-99999999999", INT_MIN},
      {4, "\t\n 123", 123},
      {4, "12 34", 12},
      {4, "+-5", 0},
      {4, "--5", 0},
      {4, "-", 0},
      {4, "0x1F", 0},
      {4, "007", 7},
      {4, "-0", 0},
      {8, "-3", -3},
      {8, "99", 99},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(std::string(kNames[c.index]) + " \"" + c.text + "\"");
    extio::resetPlugin();
    ExtIoSetSetting(c.index, c.text);
    std::array<int32_t, 11> expected = fields(core::StoredSettings{});
    expected[c.index] = c.expected;
    EXPECT_EQ(fields(white_box::storedSettings()), expected);
  }
  EXPECT_THAT(fake::calls(), IsEmpty());
}

TEST_F(Settings, StoredDeviceIndexThatNamesNoDongleBecomesZeroAtOpen) {
  fake::setDongleCount(2);
  ExtIoSetSetting(8, "-3");
  EXPECT_EQ(white_box::storedSettings().device_index, -3);
  initAndOpen();
  EXPECT_EQ(white_box::storedSettings().device_index, 0);
  EXPECT_EQ(value(8), "0");
}

TEST_F(Settings, UnknownIndexesAreRefused) {
  initAndOpen();
  for (int index : {11, -1, 12, 1000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    HostFields f;
    EXPECT_EQ(ExtIoGetSetting(index, f.name, f.value), -1);
    EXPECT_TRUE(f.untouched());
    ExtIoSetSetting(index, "1");
    EXPECT_EQ(fields(white_box::storedSettings()), fields(core::StoredSettings{}));
  }
}

TEST_F(Settings, MissingPointersAreIgnored) {
  initAndOpen();
  HostFields f;
  EXPECT_EQ(ExtIoGetSetting(0, nullptr, f.value), -1);
  EXPECT_EQ(ExtIoGetSetting(0, f.name, nullptr), -1);
  EXPECT_EQ(ExtIoGetSetting(0, nullptr, nullptr), -1);
  EXPECT_TRUE(f.untouched());
  for (int i = 0; i < 11; ++i) ExtIoSetSetting(i, nullptr);
  EXPECT_EQ(fields(white_box::storedSettings()), fields(core::StoredSettings{}));
}

TEST_F(Settings, ListsWithoutASelectionReadMinusOneWhichStoresNothing) {
  initAndOpen();
  auto& p = panel();
  ASSERT_TRUE(p.userType(IDC_SAMPLE_RATE_LIST, "1000000"));  // a typed rate selects no row
  p.selectRow(IDC_BUFFER_SIZE_LIST, 99);
  EXPECT_EQ(value(0), "-1");
  EXPECT_EQ(value(5), "-1");
  ExtIoSetSetting(0, value(0).c_str());
  ExtIoSetSetting(5, value(5).c_str());
  EXPECT_EQ(fields(white_box::storedSettings()), fields(core::StoredSettings{}));
}

TEST_F(Settings, TunerGainIsReadWithTunerAgcOnAndOff) {
  for (int32_t tuner_agc : {1, 0}) {
    SCOPED_TRACE(tuner_agc);
    // Nothing is open on the first pass; on the second this ends the earlier session so that the
    // new settings are used by a fresh open.
    CloseHW();
    storeSetting(kTunerAgc, tuner_agc);
    storeSetting(kTunerGain, 197);  // an R820T step
    initAndOpen();
    EXPECT_EQ(value(4), "197");
  }
}

TEST_F(Settings, ReadingChangesNothing) {
  initAndOpen();
  fake::clearCalls();
  clearNotifications();
  auto& p = panel();
  const int writes = p.textWrites(IDC_CORRECTION_EDIT) + p.textWrites(IDC_SAMPLE_RATE_LIST) +
                     p.textWrites(IDC_GAIN_LABEL) + p.textWrites(IDC_IF_LEVEL_LABEL);
  readAll();
  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
  EXPECT_EQ(p.textWrites(IDC_CORRECTION_EDIT) + p.textWrites(IDC_SAMPLE_RATE_LIST) +
                p.textWrites(IDC_GAIN_LABEL) + p.textWrites(IDC_IF_LEVEL_LABEL),
            writes);
  EXPECT_EQ(fields(white_box::storedSettings()), fields(core::StoredSettings{}));
}

TEST_F(Settings, CorrectionIsReadFromTheFieldByTheDecimalRule) {
  initAndOpen();
  auto& p = panel();
  const struct {
    const char* text;
    const char* read;
  } cases[] = {{"", "0"}, {"-5000", "-999"}, {"5000", "999"}, {" 12", "12"}, {"x", "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // setText places the text directly, whereas userType keeps digits only, so "-5000" and "x"
    // could not be entered that way.
    p.setText(IDC_CORRECTION_EDIT, c.text);
    EXPECT_EQ(value(3), c.read);
  }
}

TEST_F(Settings, EveryValueReadsZeroWithoutAPanel) {
  std::vector<std::string> zeros;
  for (const char* name : kNames) zeros.push_back(std::string(name) + "=0");
  EXPECT_THAT(readAll(), ElementsAreArray(zeros)) << "before OpenHW";

  // Stored values other than 0 show that a read without a panel does not fall back on the stored
  // settings.
  storeSetting(kTunerAgc, 0);
  storeSetting(kTunerGain, 197);
  storeSetting(kIfGain, 3);
  initAndOpen();
  CloseHW();
  EXPECT_THAT(readAll(), ElementsAreArray(zeros)) << "after CloseHW";

  panel::headless::HeadlessPanelControls::failNextCreation();
  // The open succeeds even though the panel could not be created, so the host can still ask for
  // settings in this state.
  ASSERT_TRUE(OpenHW());
  EXPECT_THAT(readAll(), ElementsAreArray(zeros)) << "panel not created";
}

TEST_F(Settings, StoringAfterOpenChangesOnlyTheStoredSettings) {
  fake::setDongleCount(2);
  storeSetting(kTunerAgc, 0);
  initAndOpen();
  fake::clearCalls();
  clearNotifications();
  ExtIoSetSetting(4, "372");  // an R820T step
  ExtIoSetSetting(0, "0");
  EXPECT_THAT(fake::calls(), IsEmpty());
  // Reads still show what the panel took over at open; the 372 and the row 0 just stored are not
  // visible yet.
  EXPECT_EQ(value(4), "0");
  EXPECT_EQ(value(0), "3");
  // The stored tuner gain is what a later device switch selects.
  ASSERT_TRUE(panel().userSelect(IDC_DEVICE_LIST, 1));
  // The switch sends the stored 372 to device 1, not the 0 the panel was showing, and the panel
  // then reads 372 as well.
  EXPECT_THAT(fake::callTexts("rtlsdr_set_tuner_gain"),
              ElementsAre("rtlsdr_set_tuner_gain(1, 372)"));
  EXPECT_EQ(value(4), "372");
}

}  // namespace
