// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The tuner's gain steps: the list and IDC_GAIN_SLIDER built from the driver,
// snapping of every scroll report onto a step, the two AGC boxes, the host's
// attenuator calls, and which of these reach the tuner and the host.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "extio/extio_api.h"
#include "fake_rtlsdr.h"
#include "gain/tuner_gain.h"
#include "gain_snap_cases.h"
#include "plugin_fixture.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::PluginFixture;

// The slider's position is the gain negated, in tenths of a dB, so that moving up, towards smaller
// positions, raises the gain: 14 sits at -14 and reads "1.4 dB". The tests drive the panel or the
// host's calls, then compare the calls the fake dongle logged and the notifications the host
// received.
class TunerGain : public PluginFixture {
 protected:
  // Opens a dongle whose tuner offers `steps`, with tuner AGC off and the
  // stored gain given, and forgets what the start-up sent.
  void openManual(const std::vector<int>& steps, int32_t stored_gain_tenth_db = 0) {
    // The list and both settings must be in place before the open, since start-up reads them.
    // Tuner AGC has to be stored as 0 because it is on by default, and with it on no gain reaches
    // the tuner.
    fake::setGains(steps);
    storeSetting(kTunerAgc, 0);
    storeSetting(kTunerGain, stored_gain_tenth_db);
    initAndOpen();
    forget();
  }
  // Empties both logs but leaves the device, the panel and the gain in force as they are, so a
  // test can set up a starting step and then count only what the next action causes.
  void forget() {
    fake::clearCalls();
    clearNotifications();
  }
  std::vector<std::string> gainWrites() const { return fake::callTexts("rtlsdr_set_tuner_gain"); }
  // A gain write is followed by one write for each of the six IF stages, so the expected count is
  // six times the number of gain changes.
  std::size_t ifStageWrites() const { return fake::callCount("rtlsdr_set_tuner_if_gain"); }
  int32_t sliderGain() { return -panel().sliderPos(IDC_GAIN_SLIDER); }
};

// Must match the fake's own text for the call character for character, as the tests compare whole
// strings.
std::string gainCall(int gain_tenth_db) {
  return "rtlsdr_set_tuner_gain(0, " + std::to_string(gain_tenth_db) + ")";
}

TEST_F(TunerGain, EveryScrollReportSettlesOnAStep) {
  const std::vector<int>& steps = platform_cases::gainSnapSteps();
  const auto stepIndex = [&](int32_t gain) {
    return static_cast<int>(std::find(steps.begin(), steps.end(), gain) - steps.begin());
  };
  openManual(steps);
  for (const platform_cases::GainSnapCase& c : platform_cases::gainSnapCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetAttenuator(stepIndex(c.from_gain)), 0);
    forget();

    ASSERT_TRUE(panel().userScroll(IDC_GAIN_SLIDER, c.request, -c.landing_gain));

    EXPECT_EQ(sliderGain(), c.settled_gain);
    EXPECT_EQ(hostGainTenthDb(), c.settled_gain);
    char label[16];
    std::snprintf(label, sizeof label, "%2.1f dB", c.settled_gain / 10.0);
    EXPECT_EQ(panel().text(IDC_GAIN_LABEL), label);
    if (c.settled_gain == c.from_gain) {
      EXPECT_THAT(fake::callTexts(), IsEmpty());
      EXPECT_THAT(notifications(), IsEmpty());
    } else {
      EXPECT_THAT(gainWrites(), ElementsAre(gainCall(c.settled_gain)));
      EXPECT_EQ(ifStageWrites(), 6u);
      EXPECT_THAT(notifications(), ElementsAre(125));
    }
  }
}

// Halfway between two steps only the line-down request goes down.
TEST_F(TunerGain, HalfwayBetweenStepsGoesUp) {
  const platform_cases::GainSnapCase cases[] = {
      {"drag to 5", 0, panel::kThumbTrack, 5, 10, true},
      {"drag released at 15", 0, panel::kThumbPosition, 15, 20, true},
      {"page down to 15", 20, panel::kPageDown, 15, 20, false},
      {"line up at 5", 0, panel::kLineUp, 5, 10, false},
      {"line down at 15", 20, panel::kLineDown, 15, 10, false},
  };
  openManual({0, 10, 20});
  for (const platform_cases::GainSnapCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetAttenuator(c.from_gain / 10), 0);
    ASSERT_TRUE(panel().userScroll(IDC_GAIN_SLIDER, c.request, -c.landing_gain));
    EXPECT_EQ(sliderGain(), c.settled_gain);
  }
}

// Four key presses give three gain writes and three notifications, because the third line up finds
// the slider on 14, the top step, and changes nothing.
TEST_F(TunerGain, LineKeysStepOneStepAtATime) {
  openManual({0, 9, 14});
  ASSERT_TRUE(panel().userLine(IDC_GAIN_SLIDER, panel::kLineUp));
  ASSERT_TRUE(panel().userLine(IDC_GAIN_SLIDER, panel::kLineUp));
  ASSERT_TRUE(panel().userLine(IDC_GAIN_SLIDER, panel::kLineUp));  // already at the top
  EXPECT_EQ(sliderGain(), 14);
  ASSERT_TRUE(panel().userLine(IDC_GAIN_SLIDER, panel::kLineDown));
  EXPECT_EQ(sliderGain(), 9);
  EXPECT_THAT(gainWrites(), ElementsAre(gainCall(9), gainCall(14), gainCall(9)));
  EXPECT_THAT(notifications(), ElementsAre(125, 125, 125));
}

TEST_F(TunerGain, DragNotifiesOncePerNewStep) {
  openManual(fake::realGainTable(RTLSDR_TUNER_R820T));  // 0 9 14 27 37 ...
  // The slider settles after each report, so the drag stays on 0 up to 4, takes 9 from 5, 14 from
  // 12 and 27 from 21. The step after that is 37, and 30 is still nearer to 27, so thirty reports
  // make three changes.
  for (int32_t gain = 1; gain <= 30; ++gain) {
    ASSERT_TRUE(panel().userScroll(IDC_GAIN_SLIDER, panel::kThumbTrack, -gain));
  }
  // Releasing at 30 settles on 27 once more, and the end-of-scroll report then carries the
  // slider's own position, already a step. Neither may write the gain or notify the host again.
  ASSERT_TRUE(panel().userScroll(IDC_GAIN_SLIDER, panel::kThumbPosition, -30));
  ASSERT_TRUE(
      panel().userScroll(IDC_GAIN_SLIDER, panel::kEndScroll, panel().sliderPos(IDC_GAIN_SLIDER)));

  EXPECT_EQ(sliderGain(), 27);
  EXPECT_THAT(gainWrites(), ElementsAre(gainCall(9), gainCall(14), gainCall(27)));
  EXPECT_EQ(ifStageWrites(), 18u);
  EXPECT_THAT(notifications(), ElementsAre(125, 125, 125));
  EXPECT_EQ(GetActualAttIdx(), 3);
}

TEST_F(TunerGain, SingleStepGivesAFixedSlider) {
  openManual({50});
  auto& p = panel();
  // With one step the lowest and highest positions are the same, so the range has no length and
  // the only tick is at -50.
  EXPECT_EQ(p.sliderMin(IDC_GAIN_SLIDER), -50);
  EXPECT_EQ(p.sliderMax(IDC_GAIN_SLIDER), -50);
  EXPECT_THAT(p.sliderTicks(IDC_GAIN_SLIDER), ElementsAre(-50));
  EXPECT_EQ(sliderGain(), 50);
  float db = -1.0f;
  // The host gets the gain in dB and with a positive sign: 50 tenths become 5.0. The index after
  // the only step is refused.
  EXPECT_EQ(GetAttenuators(0, &db), 0);
  EXPECT_FLOAT_EQ(db, 5.0f);
  EXPECT_EQ(GetAttenuators(1, &db), -1);

  // A report from just past the end, gain 51, is brought back to 50 and counts as no change.
  ASSERT_TRUE(p.userScroll(IDC_GAIN_SLIDER, panel::kLineUp, -51));
  EXPECT_EQ(sliderGain(), 50);
  EXPECT_THAT(fake::callTexts(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
}

struct StoredGainCase {
  const char* name;
  int32_t stored_gain;
  int32_t selected_gain;
  int selected_index;
};

// A stored gain has to equal a step exactly. Unlike a scroll report, 123 is not moved to the
// nearest step but falls back to the lowest one, and so does a value below the whole list.
TEST_F(TunerGain, StartUpSelectsTheStoredGainOrTheLowestStep) {
  const StoredGainCase cases[] = {
      {"a stored step", 297, 297, 16},
      {"the top step", 496, 496, 28},
      {"no such step", 123, 0, 0},
      {"below every step", -50, 0, 0},
  };
  const std::vector<int> steps = fake::realGainTable(RTLSDR_TUNER_R820T);
  std::vector<int> ticks;
  for (int step : steps) ticks.push_back(-step);
  for (const StoredGainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The log still holds the previous round's calls, and its gain write would make the single
    // expected write below look like two.
    fake::clearCalls();
    fake::setGains(steps);
    storeSetting(kTunerAgc, 0);
    storeSetting(kTunerGain, c.stored_gain);
    initAndOpen();

    auto& p = panel();
    EXPECT_EQ(p.text(IDC_GAIN_CAPTION), "R820T Gain");
    EXPECT_EQ(p.sliderMin(IDC_GAIN_SLIDER), -496);
    EXPECT_EQ(p.sliderMax(IDC_GAIN_SLIDER), 0);
    EXPECT_THAT(p.sliderTicks(IDC_GAIN_SLIDER), ElementsAreArray(ticks));
    EXPECT_TRUE(p.isEnabled(IDC_GAIN_SLIDER));
    EXPECT_EQ(sliderGain(), c.selected_gain);
    EXPECT_EQ(GetActualAttIdx(), c.selected_index);
    // With tuner AGC off, start-up itself sends the selected gain exactly once, and the host is
    // not told of it.
    EXPECT_THAT(gainWrites(), ElementsAre(gainCall(c.selected_gain)));
    EXPECT_EQ(fake::device(0)->gain_mode_manual, 1);
    EXPECT_THAT(notifications(), IsEmpty());
    // The panel and its gain list belong to one open, so each round closes before the next one
    // stores another gain.
    CloseHW();
  }
}

TEST_F(TunerGain, StartUpWithTunerAgcSendsNoGain) {
  fake::setGains({0, 9, 14});
  storeSetting(kTunerGain, 9);
  initAndOpen();
  auto& p = panel();
  EXPECT_FALSE(p.isEnabled(IDC_GAIN_SLIDER));
  EXPECT_EQ(p.text(IDC_GAIN_LABEL), "AGC");
  EXPECT_EQ(sliderGain(), 9);
  EXPECT_EQ(hostGainTenthDb(), 9);
  EXPECT_THAT(gainWrites(), IsEmpty());
  EXPECT_EQ(fake::device(0)->gain_mode_manual, 0);
}

TEST_F(TunerGain, CaptionNamesTheTuner) {
  const struct {
    rtlsdr_tuner tuner;
    const char* caption;
  } cases[] = {
      {RTLSDR_TUNER_UNKNOWN, "Tuner Gain"}, {RTLSDR_TUNER_E4000, "E4000 Gain"},
      {RTLSDR_TUNER_FC0012, "FC0012 Gain"}, {RTLSDR_TUNER_FC0013, "FC0013 Gain"},
      {RTLSDR_TUNER_FC2580, "FC2580 Gain"}, {RTLSDR_TUNER_R820T, "R820T Gain"},
      {RTLSDR_TUNER_R828D, "R828D Gain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    fake::setTuner(c.tuner);
    initAndOpen();
    EXPECT_EQ(panel().text(IDC_GAIN_CAPTION), c.caption);
    EXPECT_EQ(gainStepCount(), static_cast<int32_t>(fake::realGainTable(c.tuner).size()));
    CloseHW();
  }
  // Values outside the tuner enumeration, on either side, must get the general caption. 7 is the
  // first one past R828D, and the negative values test the lower bound.
  EXPECT_STREQ(gain::tunerGainLabel(7), "Tuner Gain");
  EXPECT_STREQ(gain::tunerGainLabel(-1), "Tuner Gain");
  EXPECT_STREQ(gain::tunerGainLabel(INT_MIN), "Tuner Gain");
}

// The driver writes its whole list into whatever it is given; a list longer
// than the plug-in's 32 entries must not be written into them (an overrun
// shows as a crash here, and as a heap overflow under the sanitizers).
TEST_F(TunerGain, ListLongerThan32KeepsTheLowest32) {
  // 32 is the last count that fits and 33 the first that does not. The steps are 10 apart, so a
  // cut list ends at 310: the last attenuator is index 31 with 31.0 dB, index 32 is refused and
  // the slider's minimum is -310.
  const struct {
    int driver_steps;
    int32_t kept;
  } cases[] = {{29, 29}, {32, 32}, {33, 32}, {40, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver_steps);
    std::vector<int> steps;
    for (int i = 0; i < c.driver_steps; ++i) steps.push_back(i * 10);
    openManual(steps);

    ASSERT_EQ(gainStepCount(), c.kept);
    float db = 0.0f;
    EXPECT_EQ(GetAttenuators(c.kept - 1, &db), 0);
    EXPECT_FLOAT_EQ(db, (c.kept - 1) * 1.0f);
    EXPECT_EQ(GetAttenuators(c.kept, &db), -1);
    EXPECT_EQ(panel().sliderMin(IDC_GAIN_SLIDER), -(c.kept - 1) * 10);
    EXPECT_EQ(panel().sliderTicks(IDC_GAIN_SLIDER).size(), static_cast<std::size_t>(c.kept));
    CloseHW();
  }
}

TEST_F(TunerGain, SetAttenuatorWithTunerAgcOnSendsNothing) {
  fake::setGains({0, 9, 14});
  initAndOpen();
  forget();
  EXPECT_EQ(SetAttenuator(2), 0);
  EXPECT_EQ(sliderGain(), 14);
  EXPECT_EQ(hostGainTenthDb(), 14);
  EXPECT_EQ(GetActualAttIdx(), 2);
  EXPECT_EQ(panel().text(IDC_GAIN_LABEL), "AGC");
  EXPECT_THAT(fake::callTexts(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(TunerGain, SetAttenuatorWithTunerAgcOff) {
  openManual({0, 9, 14});

  // The gain already in force: the slider and label are set again, no more.
  EXPECT_EQ(SetAttenuator(0), 0);
  EXPECT_EQ(panel().text(IDC_GAIN_LABEL), "0.0 dB");
  EXPECT_THAT(fake::callTexts(), IsEmpty());

  // A new step goes to the tuner with its six IF stages, but no notification follows, because the
  // host made this change itself. Only changes made on the panel are announced to it.
  EXPECT_EQ(SetAttenuator(1), 0);
  EXPECT_EQ(sliderGain(), 9);
  EXPECT_EQ(panel().text(IDC_GAIN_LABEL), "0.9 dB");
  EXPECT_THAT(gainWrites(), ElementsAre(gainCall(9)));
  EXPECT_EQ(ifStageWrites(), 6u);
  EXPECT_EQ(GetActualAttIdx(), 1);
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(TunerGain, AttenuatorIndexOutsideTheListIsRefused) {
  openManual({0, 9, 14});
  float db = 7.0f;
  // 3 is the first index past this list and 32 the first past the longest list kept. The extremes
  // would show an index used in arithmetic before it is checked.
  for (int index : {-1, 3, 32, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(GetAttenuators(index, &db), -1);
    EXPECT_EQ(SetAttenuator(index), -1);
  }
  // A refused index must leave the caller's variable as it was, so 7.0 survives all five calls. A
  // null pointer is refused even when the index is valid.
  EXPECT_EQ(db, 7.0f);
  EXPECT_EQ(GetAttenuators(0, nullptr), -1);
  EXPECT_EQ(GetAttenuators(2, &db), 0);
  EXPECT_FLOAT_EQ(db, 1.4f);
  EXPECT_THAT(fake::callTexts(), IsEmpty());
}

TEST_F(TunerGain, TheBoxOnThePanelDecidesNotTheStoredSetting) {
  fake::setGains({0, 9, 14});
  initAndOpen();  // stored tuner AGC on
  // The click clears the box while the stored setting stays on. If SetAttenuator asked the stored
  // setting, it would send nothing here and the label would remain "AGC".
  ASSERT_TRUE(panel().userClick(IDC_TUNER_AGC_BOX));
  forget();
  EXPECT_EQ(SetAttenuator(2), 0);
  EXPECT_THAT(gainWrites(), ElementsAre(gainCall(14)));
  EXPECT_EQ(panel().text(IDC_GAIN_LABEL), "1.4 dB");
}

TEST_F(TunerGain, TunerAgcBoxSwitchesTheGainMode) {
  fake::setGains({0, 9, 14});
  initAndOpen();  // tuner AGC on, slider on the lowest step, the current gain
  forget();
  auto& p = panel();

  ASSERT_TRUE(p.userClick(IDC_TUNER_AGC_BOX));  // off: the gain goes out although unchanged
  EXPECT_THAT(fake::callTexts("rtlsdr_set_tuner_gain_mode"),
              ElementsAre("rtlsdr_set_tuner_gain_mode(0, 1)"));
  EXPECT_THAT(gainWrites(), ElementsAre(gainCall(0)));
  EXPECT_EQ(ifStageWrites(), 6u);
  EXPECT_TRUE(p.isEnabled(IDC_GAIN_SLIDER));
  EXPECT_EQ(p.text(IDC_GAIN_LABEL), "0.0 dB");

  ASSERT_TRUE(p.userScroll(IDC_GAIN_SLIDER, panel::kThumbTrack, -14));
  forget();
  ASSERT_TRUE(p.userClick(IDC_TUNER_AGC_BOX));  // on
  EXPECT_THAT(fake::callTexts("rtlsdr_set_tuner_gain_mode"),
              ElementsAre("rtlsdr_set_tuner_gain_mode(0, 0)"));
  EXPECT_THAT(gainWrites(), IsEmpty());
  EXPECT_EQ(ifStageWrites(), 6u);
  EXPECT_FALSE(p.isEnabled(IDC_GAIN_SLIDER));
  EXPECT_EQ(p.text(IDC_GAIN_LABEL), "AGC");
  EXPECT_FALSE(p.userScroll(IDC_GAIN_SLIDER, panel::kThumbTrack, 0))
      << "a disabled slider reports nothing";

  ASSERT_TRUE(p.userClick(IDC_TUNER_AGC_BOX));  // off again: the slider's gain, unchanged
  EXPECT_THAT(gainWrites(), ElementsAre(gainCall(14)));
  EXPECT_EQ(p.text(IDC_GAIN_LABEL), "1.4 dB");
  EXPECT_EQ(hostGainTenthDb(), 14);
  EXPECT_EQ(white_box::storedSettings().tuner_agc, 1);
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(TunerGain, RtlAgcBoxSwitchesTheDigitalAgcOnly) {
  initAndOpen();
  forget();
  ASSERT_TRUE(panel().userClick(IDC_RTL_AGC_BOX));
  ASSERT_TRUE(panel().userClick(IDC_RTL_AGC_BOX));
  // The complete call list is compared, so this also proves that neither the tuner's gain nor its
  // gain mode was touched.
  EXPECT_THAT(fake::callTexts(),
              ElementsAre("rtlsdr_set_agc_mode(0, 1)", "rtlsdr_set_agc_mode(0, 0)"));
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(TunerGain, GainChangesReapplyTheIfPresetInForce) {
  openManual({0, 9, 14});
  // The mode and the level chosen here decide the six stage values. A later gain change has to
  // send those again and not the default preset's.
  ASSERT_TRUE(panel().userSelect(IDC_IF_MODE_LIST, 2));  // Sensitivity
  ASSERT_EQ(ExtIoSetMGC(3), 0);
  forget();
  ASSERT_EQ(SetAttenuator(1), 0);
  EXPECT_THAT(
      fake::callTexts("rtlsdr_set_tuner_if_gain"),
      ElementsAre("rtlsdr_set_tuner_if_gain(0, 1, 60)", "rtlsdr_set_tuner_if_gain(0, 2, 0)",
                  "rtlsdr_set_tuner_if_gain(0, 3, 0)", "rtlsdr_set_tuner_if_gain(0, 4, 20)",
                  "rtlsdr_set_tuner_if_gain(0, 5, 90)", "rtlsdr_set_tuner_if_gain(0, 6, 30)"));
  // The gain first, then the stages.
  EXPECT_EQ(fake::calls().front().function, "rtlsdr_set_tuner_gain");
}

TEST_F(TunerGain, WithoutAGainListTheAttenuatorsAnswerMinusOne) {
  float db = 0.0f;
  EXPECT_EQ(GetAttenuators(0, &db), -1);
  EXPECT_EQ(GetActualAttIdx(), -1);
  EXPECT_EQ(SetAttenuator(0), -1);

  openManual({0, 9, 14});
  ASSERT_EQ(SetAttenuator(2), 0);
  CloseHW();
  EXPECT_EQ(gainStepCount(), 0);
  EXPECT_EQ(GetAttenuators(0, &db), -1);
  EXPECT_EQ(GetActualAttIdx(), -1);
  EXPECT_EQ(SetAttenuator(0), -1);
  EXPECT_EQ(white_box::currentGainTenthDb(), 14);
}

}  // namespace
