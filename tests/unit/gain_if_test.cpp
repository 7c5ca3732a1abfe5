// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The E4000 IF-gain presets: the six stage writes of every (mode, level),
// the IF column of the panel, IDC_IF_SLIDER, the mode list IDC_IF_MODE_LIST
// and the host's manual-gain calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "extio/extio_api.h"
#include "fake_rtlsdr.h"
#include "gain/if_gain.h"
#include "panel/panel_gain.h"
#include "plugin_fixture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::PluginFixture;

using Stages = std::array<int, 6>;

// Stage gains are in tenths of a dB, so 60 is 6.0 dB. Mode 0 sends these six values whatever the
// level.
constexpr Stages kDefaultStages = {60, 0, 0, 0, 90, 90};

// What the driver is sent for one preset, stage 1 first.
std::vector<std::string> stageWrites(const Stages& stages) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    // The driver numbers the stages from 1, hence i + 1: the first default stage gives
    // "rtlsdr_set_tuner_if_gain(0, 1, 60)". The text must match the fake's record of the call
    // character for character.
    texts.push_back("rtlsdr_set_tuner_if_gain(0, " + std::to_string(i + 1) + ", " +
                    std::to_string(stages[i]) + ")");
  }
  return texts;
}

class IfGain : public PluginFixture {
 protected:
  // The tuner type is set before the device is opened, since the start-up builds the IF column for
  // it. Forgetting afterwards drops the start-up's own six stage writes, so a test sees just what
  // it causes itself.
  void openE4000() {
    fake::setTuner(RTLSDR_TUNER_E4000);
    initAndOpen();
    forget();
  }
  void forget() {
    fake::clearCalls();
    clearNotifications();
  }
  std::vector<std::string> ifWrites() const { return fake::callTexts("rtlsdr_set_tuner_if_gain"); }
};

struct PresetCase {
  int mode;
  int level;
  Stages stages;
  const char* label;
};

TEST_F(IfGain, EveryLevelOfEveryModeWritesItsSixStages) {
  const PresetCase cases[] = {
      {0, 0, kDefaultStages, "Default"},           {0, 1, kDefaultStages, "Default"},
      {0, 2, kDefaultStages, "Default"},           {0, 3, kDefaultStages, "Default"},
      {0, 4, kDefaultStages, "Default"},           {0, 5, kDefaultStages, "Default"},
      {1, 0, {-30, 0, 0, 0, 90, 60}, "5.0 dB"},    {1, 1, {-30, 0, 0, 0, 90, 90}, "10.0 dB"},
      {1, 2, {-30, 0, 0, 10, 120, 90}, "15.0 dB"}, {1, 3, {-30, 30, 0, 10, 120, 90}, "20.0 dB"},
      {1, 4, {-30, 60, 0, 0, 120, 90}, "25.0 dB"}, {1, 5, {-30, 60, 0, 0, 120, 120}, "30.0 dB"},
      {2, 0, {-30, 0, 0, 20, 30, 30}, "5.0 dB"},   {2, 1, {-30, 30, 0, 10, 60, 30}, "10.0 dB"},
      {2, 2, {60, 0, 0, 0, 60, 30}, "15.0 dB"},    {2, 3, {60, 0, 0, 20, 90, 30}, "20.0 dB"},
      {2, 4, {60, 30, 0, 10, 90, 60}, "25.0 dB"},  {2, 5, {60, 60, 0, 0, 90, 90}, "30.0 dB"},
  };
  openE4000();
  auto& p = panel();
  for (const PresetCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " level " + std::to_string(c.level));
    // The rows are grouped by mode, so the list is switched just where a new mode begins.
    if (p.selectedRow(IDC_IF_MODE_LIST) != c.mode) {
      ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, c.mode));
    }
    // Choosing a mode writes six stages too; they are dropped here so that the check below sees
    // the writes of the level alone.
    forget();

    ASSERT_EQ(ExtIoSetMGC(c.level), 0);

    EXPECT_THAT(ifWrites(), ElementsAreArray(stageWrites(c.stages)));
    // The slider holds the negated level, in a range of -5 to 0: level 4 sits at -4. In mode 0 it
    // is disabled but still follows the host's level.
    EXPECT_EQ(p.sliderPos(IDC_IF_SLIDER), -c.level) << "moved in every mode";
    EXPECT_EQ(p.isEnabled(IDC_IF_SLIDER), c.mode != 0);
    EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), c.label);
    EXPECT_EQ(ExtIoGetActualMgcIdx(), c.level);
    EXPECT_THAT(notifications(), IsEmpty());
  }
}

TEST_F(IfGain, StartUpBuildsTheColumnFromTheStoredLevelAndMode) {
  EXPECT_EQ(ExtIoGetActualMgcIdx(), -1) << "no level before the first start-up";
  fake::setTuner(RTLSDR_TUNER_E4000);
  initAndOpen();
  auto& p = panel();
  EXPECT_EQ(p.sliderMin(IDC_IF_SLIDER), -5);
  EXPECT_EQ(p.sliderMax(IDC_IF_SLIDER), 0);
  EXPECT_THAT(p.sliderTicks(IDC_IF_SLIDER), ElementsAre(0, -1, -2, -3, -4, -5));
  EXPECT_EQ(p.sliderPos(IDC_IF_SLIDER), 0);
  EXPECT_FALSE(p.isEnabled(IDC_IF_SLIDER));
  EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), "Default");
  EXPECT_THAT(ifWrites(), ElementsAreArray(stageWrites(kDefaultStages)));
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 0);
  CloseHW();

  fake::clearCalls();
  // Stored between two openings, so the second start-up must take up mode 1 and level 4 without
  // any action from host or user.
  storeSetting(kIfGainMode, 1);
  storeSetting(kIfGain, 4);
  initAndOpen();
  EXPECT_EQ(panel().sliderPos(IDC_IF_SLIDER), -4);
  EXPECT_TRUE(panel().isEnabled(IDC_IF_SLIDER));
  EXPECT_EQ(panel().text(IDC_IF_LEVEL_LABEL), "25.0 dB");
  EXPECT_THAT(ifWrites(), ElementsAreArray(stageWrites({-30, 60, 0, 0, 120, 90})));
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 4);
  EXPECT_THAT(notifications(), IsEmpty());
}

// The column is the panel start-up's last step: the stages follow the
// tuner gain.
TEST_F(IfGain, StagesAreTheLastThingTheStartUpSends) {
  fake::setTuner(RTLSDR_TUNER_E4000);
  // With the tuner AGC off the start-up sends a manual tuner gain, which gives the stage writes
  // something to come after.
  storeSetting(kTunerAgc, 0);
  initAndOpen();
  const std::vector<std::string> texts = fake::callTexts();
  // Guards the index arithmetic below: the size is unsigned, so subtracting 7 from a shorter list
  // would wrap round.
  ASSERT_GE(texts.size(), 7u);
  // Seventh from the end is the call just before the six stage writes.
  EXPECT_EQ(texts[texts.size() - 7], "rtlsdr_set_tuner_gain(0, -10)");
  EXPECT_THAT(std::vector<std::string>(texts.end() - 6, texts.end()),
              ElementsAreArray(stageWrites(kDefaultStages)));
}

// Levels are held to 0..5 and modes to 0..2. Each case first applies the clamped pair and records
// its effect, then applies the raw pair and expects the same: level 9 with mode -1 must act like
// level 5 with mode 0.
TEST_F(IfGain, PresetClampsModeAndLevel) {
  // Level comes before mode here, as in the arguments of applyIfGainPreset, while PresetCase has
  // the mode first.
  const struct {
    int level, mode;
    int clamped_level, clamped_mode;
  } cases[] = {
      {9, -1, 5, 0}, {-3, 7, 0, 2}, {INT_MIN, INT_MAX, 0, 2}, {INT_MAX, INT_MIN, 5, 0},
      {6, 3, 5, 2},
  };
  openE4000();
  auto& p = panel();
  for (const auto& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " mode " + std::to_string(c.mode));
    ASSERT_EQ(panel::applyIfGainPreset(p, c.clamped_level, c.clamped_mode, true), 0);
    const std::vector<std::string> expected_writes = ifWrites();
    const std::string expected_label = p.text(IDC_IF_LEVEL_LABEL);
    const bool expected_enabled = p.isEnabled(IDC_IF_SLIDER);
    // No case clamps to level 2, so the slider check below passes only if the second call really
    // moves it.
    p.setSliderPos(IDC_IF_SLIDER, -2);
    fake::clearCalls();

    ASSERT_EQ(panel::applyIfGainPreset(p, c.level, c.mode, true), 0);

    EXPECT_THAT(ifWrites(), ElementsAreArray(expected_writes));
    EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), expected_label);
    EXPECT_EQ(p.isEnabled(IDC_IF_SLIDER), expected_enabled);
    EXPECT_EQ(p.sliderPos(IDC_IF_SLIDER), -c.clamped_level);
    // Otherwise the next case would count these writes among its expected ones.
    fake::clearCalls();
  }
}

// With false as the last argument the label shows the preset for level 4, while the slider and the
// level reported to the host stay at 1.
TEST_F(IfGain, PresetLeavesTheSliderAndTheCurrentLevelWhenAsked) {
  openE4000();
  ASSERT_EQ(ExtIoSetMGC(1), 0);
  ASSERT_EQ(panel::applyIfGainPreset(panel(), 4, 2, false), 0);
  EXPECT_EQ(panel().sliderPos(IDC_IF_SLIDER), -1);
  EXPECT_EQ(panel().text(IDC_IF_LEVEL_LABEL), "25.0 dB");
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 1);
}

// Entry i of the list is (i + 1) * 5 dB, so index 5 gives 30. The list can be read without opening
// a device.
TEST_F(IfGain, ManualGainListBounds) {
  const struct {
    int index;
    int result;
    float gain_db;
  } cases[] = {
      {0, 0, 5.0f},  {1, 0, 10.0f},  {5, 0, 30.0f},
      {6, -1, 0.0f}, {-1, -1, 0.0f}, {INT_MIN, -1, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    float gain_db = 0.0f;
    EXPECT_EQ(ExtIoGetMGCs(c.index, &gain_db), c.result);
    EXPECT_FLOAT_EQ(gain_db, c.gain_db);
  }
  // Index 0 is valid, so the refusal comes from the null pointer.
  EXPECT_EQ(ExtIoGetMGCs(0, nullptr), -1);
}

// A refused level must leave no trace: the level stays 3, the slider stays at -3 and nothing is
// sent to the driver.
TEST_F(IfGain, HostLevelOutsideTheListIsRefused) {
  openE4000();
  ASSERT_EQ(ExtIoSetMGC(3), 0);
  forget();
  for (int index : {6, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ExtIoSetMGC(index), -1);
  }
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 3);
  EXPECT_EQ(panel().sliderPos(IDC_IF_SLIDER), -3);
  EXPECT_THAT(fake::callTexts(), IsEmpty());
}

// Scroll messages are compared with the level in force: one that brings a new level writes the
// stages and sends the host 125, one that repeats the level does nothing.
TEST_F(IfGain, SliderAppliesAndNotifiesEachNewLevel) {
  openE4000();
  auto& p = panel();
  ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, 1));  // Linearity
  forget();

  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbTrack, -2));
  EXPECT_THAT(ifWrites(), ElementsAreArray(stageWrites({-30, 0, 0, 10, 120, 90})));
  EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), "15.0 dB");
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 2);
  EXPECT_THAT(notifications(), ElementsAre(125));
  forget();

  // The rest of the same drag, and a drag back onto the level in force.
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbPosition, -2));
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kEndScroll, -2));
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbTrack, -3));
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbTrack, -2));
  EXPECT_THAT(notifications(), ElementsAre(125, 125));
  // Two changes, to level 3 and back to 2, at six stage writes each.
  EXPECT_EQ(ifWrites().size(), 12u);
  forget();
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kEndScroll, -2));
  EXPECT_THAT(fake::callTexts(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());

  // One line up raises the level from 2 to 3, because the positions are negated.
  ASSERT_TRUE(p.userLine(IDC_IF_SLIDER, panel::kLineUp));
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 3);
  EXPECT_THAT(notifications(), ElementsAre(125));
}

// Changing the mode rewrites the stages for the level already chosen. Level 4 survives the passage
// through mode 0, where it has no effect on the stages, and applies again in mode 2.
TEST_F(IfGain, ModeListKeepsTheLevel) {
  openE4000();
  auto& p = panel();
  ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, 1));
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbTrack, -4));
  forget();

  ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, 0));
  EXPECT_FALSE(p.isEnabled(IDC_IF_SLIDER));
  EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), "Default");
  EXPECT_THAT(ifWrites(), ElementsAreArray(stageWrites(kDefaultStages)));
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 4);
  EXPECT_FALSE(p.userScroll(IDC_IF_SLIDER, panel::kThumbTrack, -1))
      << "a disabled slider reports nothing";
  // Clears just the driver calls, so the notification check at the end covers both mode changes.
  fake::clearCalls();

  ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, 2));
  EXPECT_TRUE(p.isEnabled(IDC_IF_SLIDER));
  EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), "25.0 dB");
  EXPECT_THAT(ifWrites(), ElementsAreArray(stageWrites({60, 30, 0, 10, 90, 60})));
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 4);
  EXPECT_THAT(notifications(), IsEmpty());
}

// The level is kept outside the panel: it can be set before the first opening and after closing,
// in both cases without any driver call.
TEST_F(IfGain, WithoutAPanelTheHostLevelIsStillRecorded) {
  EXPECT_EQ(ExtIoSetMGC(4), 0);
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 4);
  EXPECT_THAT(fake::callTexts(), IsEmpty());

  openE4000();
  ASSERT_EQ(ExtIoSetMGC(2), 0);
  CloseHW();
  // Cleared after closing, so that calls made while closing do not count against the level set
  // below.
  fake::clearCalls();
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 2) << "the level outlives the panel";
  EXPECT_EQ(ExtIoSetMGC(5), 0);
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 5);
  EXPECT_THAT(fake::callTexts(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
}

}  // namespace
