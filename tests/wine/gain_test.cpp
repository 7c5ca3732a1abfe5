// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The gain column and the IF column of the real panel, worked as a user
// works them: the gain trackbar stepped with the arrow keys, dragged by its
// thumb with the mouse, or moved as a drag moves it (the position set, then
// the WM_VSCROLL reports a drag sends); the "Tuner AGC" box clicked; the IF
// trackbar and mode list. Checked on the controls themselves (positions,
// ranges, ticks, labels, enabled state), in the driver calls and in what the
// host is told. Also the host's attenuator and manual-gain calls, the
// caption per tuner, and what is left once CloseHW has destroyed the panel.
//
// Left to the native suite: every scroll code and tie of the snapping rule,
// the preset table row by row, the clamps of the preset, lists longer than
// the 32 steps kept.
// The common controls' header needs <windows.h> before it.
// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_rtlsdr.h"
#include "gain_snap_cases.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

constexpr int kTunerAgcSetting = 1;
constexpr int kTunerGainSetting = 4;
constexpr int kGainChanged = 125;

std::string gainCall(int gain_tenth_db) {
  return "rtlsdr_set_tuner_gain(0, " + std::to_string(gain_tenth_db) + ")";
}

std::vector<std::string> gainCalls(std::vector<int> gains_tenth_db) {
  std::vector<std::string> texts;
  for (int gain : gains_tenth_db) texts.push_back(gainCall(gain));
  return texts;
}

// The six stage writes of one IF preset, stage 1 first.
std::vector<std::string> stageWrites(std::vector<int> stages) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    texts.push_back("rtlsdr_set_tuner_if_gain(0, " + std::to_string(i + 1) + ", " +
                    std::to_string(stages[i]) + ")");
  }
  return texts;
}
const std::vector<int> kDefaultStages = {60, 0, 0, 0, 90, 90};

std::string gainLabel(int gain_tenth_db) {
  char label[16];
  std::snprintf(label, sizeof label, "%2.1f dB", gain_tenth_db / 10.0);
  return label;
}

// ---- The trackbar as a user moves it ---------------------------------------

// An arrow key on the focused trackbar: it moves one line and reports
// TB_LINEUP or TB_LINEDOWN, and TB_ENDTRACK when the key goes up.
void pressArrow(PanelWindow& panel, int id, UINT virtual_key) {
  const HWND slider = panel.control(id);
  SetFocus(slider);
  panel.pressKey(slider, virtual_key);
}

void reportScroll(const PanelWindow& panel, int id, WORD request, int position) {
  SendMessageW(panel.hwnd(), WM_VSCROLL, MAKEWPARAM(request, static_cast<WORD>(position)),
               reinterpret_cast<LPARAM>(panel.control(id)));
}

// What a drag of the thumb does for each position it passes: the trackbar
// moves, then reports TB_THUMBTRACK to its parent.
void dragThrough(const PanelWindow& panel, int id, int position) {
  SendDlgItemMessageW(panel.hwnd(), id, TBM_SETPOS, TRUE, position);
  reportScroll(panel, id, TB_THUMBTRACK, position);
}

// The button going up: TB_THUMBPOSITION where the thumb is, then TB_ENDTRACK.
void releaseDrag(const PanelWindow& panel, int id) {
  reportScroll(panel, id, TB_THUMBPOSITION, panel.sliderPos(id));
  reportScroll(panel, id, TB_ENDTRACK, 0);
}

LPARAM pointAt(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// The mouse takes the thumb and moves it pixel by pixel to past one end of
// the trackbar (up: to the minimum, the top), then lets go; the trackbar
// itself turns the moves into its reports.
void mouseDragToEnd(const PanelWindow& panel, int id, bool up) {
  const HWND slider = panel.control(id);
  RECT thumb{};
  SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  RECT client{};
  GetClientRect(slider, &client);
  const int x = (thumb.left + thumb.right) / 2;
  int y = (thumb.top + thumb.bottom) / 2;
  const int end_y = up ? client.top - 8 : client.bottom + 8;
  SendMessageW(slider, WM_LBUTTONDOWN, MK_LBUTTON, pointAt(x, y));
  while (y != end_y) {
    y += up ? -1 : 1;
    SendMessageW(slider, WM_MOUSEMOVE, MK_LBUTTON, pointAt(x, y));
  }
  SendMessageW(slider, WM_LBUTTONUP, 0, pointAt(x, y));
}

// The ticks set on a trackbar, in ascending order (the trackbar keeps its
// own order). TBM_GETNUMTICS also counts the two ends it always draws.
std::vector<int> sliderTicks(const PanelWindow& panel, int id) {
  const int count =
      static_cast<int>(SendDlgItemMessageW(panel.hwnd(), id, TBM_GETNUMTICS, 0, 0)) - 2;
  std::vector<int> ticks;
  for (int i = 0; i < count; ++i) {
    ticks.push_back(static_cast<int>(
        SendDlgItemMessageW(panel.hwnd(), id, TBM_GETTIC, static_cast<WPARAM>(i), 0)));
  }
  std::sort(ticks.begin(), ticks.end());
  return ticks;
}

class GainTest : public WineTest {
 protected:
  // Opens a dongle with the given tuner steps, tuner AGC on or off, shows the
  // panel as the user sees it and forgets what the start-up sent.
  PanelWindow open(const std::vector<int>& steps, bool tuner_agc) {
    fake::setGains(steps);
    storeSetting(kTunerAgcSetting, tuner_agc ? "1" : "0");
    storeSetting(kTunerGainSetting, "0");
    PanelWindow panel = initAndOpen();
    api().ShowGUI();
    pumpMessages();
    forget();
    return panel;
  }
  void forget() {
    fake::clearCalls();
    HostLog::clear();
  }
  static std::vector<std::string> gainWrites() { return fake::callTexts("rtlsdr_set_tuner_gain"); }
  static std::vector<std::string> ifWrites() { return fake::callTexts("rtlsdr_set_tuner_if_gain"); }
  static int sliderGain(const PanelWindow& panel) { return -panel.sliderPos(IDC_GAIN_SLIDER); }
};

// ---- Tuner gain --------------------------------------------------------------

// The table's reports that a user makes: a drag let go where it landed, or
// an arrow key.
TEST_F(GainTest, EveryKindOfMoveSettlesOnAStep) {
  const std::vector<int>& steps = platform_cases::gainSnapSteps();
  PanelWindow panel = open(steps, false);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel.sliderMin(IDC_GAIN_SLIDER), -14);
  EXPECT_EQ(panel.sliderMax(IDC_GAIN_SLIDER), 0);
  EXPECT_EQ(sliderTicks(panel, IDC_GAIN_SLIDER), (std::vector<int>{-14, -9, 0}));
  EXPECT_TRUE(panel.isEnabled(IDC_GAIN_SLIDER));
  for (const platform_cases::GainSnapCase& c : platform_cases::gainSnapCases()) {
    if (!c.by_hand) continue;
    SCOPED_TRACE(c.name);
    const auto from = std::find(steps.begin(), steps.end(), c.from_gain);
    ASSERT_EQ(api().SetAttenuator(static_cast<int>(from - steps.begin())), 0);
    forget();

    switch (c.request) {
      case panel::kLineUp: pressArrow(panel, IDC_GAIN_SLIDER, VK_UP); break;
      case panel::kLineDown: pressArrow(panel, IDC_GAIN_SLIDER, VK_DOWN); break;
      default:
        dragThrough(panel, IDC_GAIN_SLIDER, -c.landing_gain);
        releaseDrag(panel, IDC_GAIN_SLIDER);
        break;
    }

    EXPECT_EQ(sliderGain(panel), c.settled_gain);
    EXPECT_EQ(panel.text(IDC_GAIN_LABEL), gainLabel(c.settled_gain));
    float db = 0.0f;
    ASSERT_GE(api().GetActualAttIdx(), 0);
    ASSERT_EQ(api().GetAttenuators(api().GetActualAttIdx(), &db), 0);
    EXPECT_FLOAT_EQ(db, c.settled_gain / 10.0f) << "the host's current gain";
    if (c.settled_gain == c.from_gain) {
      EXPECT_TRUE(fake::callTexts().empty());
      EXPECT_TRUE(HostLog::notifications().empty());
    } else {
      EXPECT_EQ(gainWrites(), gainCalls({c.settled_gain}));
      EXPECT_EQ(ifWrites().size(), 6u) << "the IF preset is applied again";
      EXPECT_EQ(HostLog::notifications(), std::vector<int32_t>{kGainChanged});
    }
  }
}

TEST_F(GainTest, DragsNotifyOncePerNewStep) {
  PanelWindow panel = open(fake::realGainTable(RTLSDR_TUNER_R820T), false);  // 0 9 14 27 37 ...
  ASSERT_TRUE(panel);
  for (int gain = 1; gain <= 30; ++gain) dragThrough(panel, IDC_GAIN_SLIDER, -gain);
  releaseDrag(panel, IDC_GAIN_SLIDER);
  EXPECT_EQ(sliderGain(panel), 27);
  EXPECT_EQ(gainWrites(), gainCalls({9, 14, 27}));
  EXPECT_EQ(ifWrites().size(), 18u);
  EXPECT_EQ(HostLog::notifications(),
            (std::vector<int32_t>{kGainChanged, kGainChanged, kGainChanged}));
  EXPECT_EQ(api().GetActualAttIdx(), 3);

  // The thumb taken with the mouse: the trackbar reports each pixel that
  // moves it, and each step is still applied and notified once. The drag
  // starts at the top, where the host put the thumb: wine's trackbar draws
  // the start-up's position 0 where the thumb sat before the range was set
  // (the top), and the mouse can only take the thumb where it is drawn.
  api().CloseHW();
  panel = open({0, 9, 14}, false);
  ASSERT_TRUE(panel);
  ASSERT_EQ(api().SetAttenuator(2), 0);
  forget();
  mouseDragToEnd(panel, IDC_GAIN_SLIDER, false);
  EXPECT_EQ(sliderGain(panel), 0);
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "0.0 dB");
  EXPECT_EQ(gainWrites(), gainCalls({9, 0}));
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{kGainChanged, kGainChanged}));
  forget();
  mouseDragToEnd(panel, IDC_GAIN_SLIDER, true);
  EXPECT_EQ(sliderGain(panel), 14);
  EXPECT_EQ(gainWrites(), gainCalls({9, 14}));
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{kGainChanged, kGainChanged}));
  EXPECT_EQ(api().GetActualAttIdx(), 2);
}

// The thumb is drawn where the position puts it: at the bottom for the
// lowest step, whatever range the trackbar had before the gain list came.
TEST_F(GainTest, ThumbIsDrawnAtTheSelectedStep) {
  const PanelWindow panel = open({0, 9, 14}, false);
  ASSERT_EQ(panel.sliderPos(IDC_GAIN_SLIDER), 0);
  const HWND slider = panel.control(IDC_GAIN_SLIDER);
  RECT thumb{};
  SendMessageW(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
  RECT client{};
  GetClientRect(slider, &client);
  EXPECT_GT((thumb.top + thumb.bottom) / 2, (client.top + client.bottom) / 2)
      << "thumb " << thumb.top << ".." << thumb.bottom << " in " << client.top << ".."
      << client.bottom;
}

TEST_F(GainTest, SingleStepGivesAFixedSlider) {
  PanelWindow panel = open({50}, false);
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel.sliderMin(IDC_GAIN_SLIDER), -50);
  EXPECT_EQ(panel.sliderMax(IDC_GAIN_SLIDER), -50);
  EXPECT_EQ(sliderGain(panel), 50);
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "5.0 dB");
  float db = 0.0f;
  EXPECT_EQ(api().GetAttenuators(0, &db), 0);
  EXPECT_FLOAT_EQ(db, 5.0f);
  EXPECT_EQ(api().GetAttenuators(1, &db), -1);

  pressArrow(panel, IDC_GAIN_SLIDER, VK_UP);
  pressArrow(panel, IDC_GAIN_SLIDER, VK_DOWN);
  dragThrough(panel, IDC_GAIN_SLIDER, -51);
  releaseDrag(panel, IDC_GAIN_SLIDER);
  EXPECT_EQ(sliderGain(panel), 50);
  EXPECT_TRUE(fake::callTexts().empty());
  EXPECT_TRUE(HostLog::notifications().empty());
}

TEST_F(GainTest, SetAttenuatorMovesTheSliderAndReachesTheTunerOnlyWithAgcOff) {
  PanelWindow panel = open({0, 9, 14}, true);
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel.isEnabled(IDC_GAIN_SLIDER));
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "AGC");
  EXPECT_EQ(api().SetAttenuator(2), 0);
  EXPECT_EQ(sliderGain(panel), 14);
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "AGC");
  EXPECT_EQ(api().GetActualAttIdx(), 2);
  EXPECT_TRUE(fake::callTexts().empty()) << "tuner AGC is on: nothing for the tuner";
  api().CloseHW();

  panel = open({0, 9, 14}, false);
  ASSERT_TRUE(panel);
  EXPECT_EQ(api().SetAttenuator(0), 0);  // the gain in force
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "0.0 dB");
  EXPECT_TRUE(fake::callTexts().empty());
  EXPECT_EQ(api().SetAttenuator(1), 0);
  EXPECT_EQ(sliderGain(panel), 9);
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "0.9 dB");
  EXPECT_EQ(gainWrites(), gainCalls({9}));
  EXPECT_EQ(ifWrites().size(), 6u);
  EXPECT_EQ(api().GetActualAttIdx(), 1);
  EXPECT_EQ(api().SetAttenuator(3), -1);
  EXPECT_EQ(api().SetAttenuator(-1), -1);
  EXPECT_EQ(sliderGain(panel), 9);
  pumpMessages();
  EXPECT_TRUE(HostLog::notifications().empty()) << "the host's own gain calls are not echoed";
}

TEST_F(GainTest, TunerAgcBoxLocksTheSliderAndSendsTheGainWhenUnchecked) {
  PanelWindow panel = open({0, 9, 14}, true);
  ASSERT_TRUE(panel);
  ASSERT_TRUE(panel.isChecked(IDC_TUNER_AGC_BOX));

  panel.click(IDC_TUNER_AGC_BOX);  // off: the slider's gain goes out, although unchanged
  EXPECT_FALSE(panel.isChecked(IDC_TUNER_AGC_BOX));
  EXPECT_TRUE(panel.isEnabled(IDC_GAIN_SLIDER));
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "0.0 dB");
  EXPECT_EQ(fake::callTexts("rtlsdr_set_tuner_gain_mode"),
            std::vector<std::string>{"rtlsdr_set_tuner_gain_mode(0, 1)"});
  EXPECT_EQ(gainWrites(), gainCalls({0}));
  EXPECT_EQ(ifWrites().size(), 6u);

  dragThrough(panel, IDC_GAIN_SLIDER, -14);
  releaseDrag(panel, IDC_GAIN_SLIDER);
  forget();
  panel.click(IDC_TUNER_AGC_BOX);  // on
  EXPECT_FALSE(panel.isEnabled(IDC_GAIN_SLIDER));
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "AGC");
  EXPECT_EQ(fake::callTexts("rtlsdr_set_tuner_gain_mode"),
            std::vector<std::string>{"rtlsdr_set_tuner_gain_mode(0, 0)"});
  EXPECT_TRUE(gainWrites().empty());
  EXPECT_EQ(ifWrites().size(), 6u);

  panel.click(IDC_TUNER_AGC_BOX);  // off again
  EXPECT_TRUE(panel.isEnabled(IDC_GAIN_SLIDER));
  EXPECT_EQ(panel.text(IDC_GAIN_LABEL), "1.4 dB");
  EXPECT_EQ(gainWrites(), gainCalls({14}));
  EXPECT_EQ(fake::device(0)->gain_mode_manual, 1);
  pumpMessages();
  EXPECT_TRUE(HostLog::notifications().empty()) << "the box notifies nothing";
}

TEST_F(GainTest, CaptionNamesEachTuner) {
  const struct {
    rtlsdr_tuner tuner;
    const char* caption;
  } cases[] = {
      {RTLSDR_TUNER_UNKNOWN, "Tuner Gain"}, {RTLSDR_TUNER_E4000, "E4000 Gain"},
      {RTLSDR_TUNER_FC0012, "FC0012 Gain"}, {RTLSDR_TUNER_FC0013, "FC0013 Gain"},
      {RTLSDR_TUNER_FC2580, "FC2580 Gain"}, {RTLSDR_TUNER_R820T, "R820T Gain"},
      {RTLSDR_TUNER_R828D, "R828D Gain"},
  };
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  ASSERT_TRUE(api().InitHW(name, model, &type));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    fake::setTuner(c.tuner);
    ASSERT_TRUE(openHW());
    pumpMessages();
    const PanelWindow panel = PanelWindow::find();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel.text(IDC_GAIN_CAPTION), c.caption);
    const std::vector<int> steps = fake::realGainTable(c.tuner);
    EXPECT_EQ(panel.sliderMin(IDC_GAIN_SLIDER), -steps.back());
    EXPECT_EQ(panel.sliderMax(IDC_GAIN_SLIDER), -steps.front());
    float db = 0.0f;
    EXPECT_EQ(api().GetAttenuators(static_cast<int>(steps.size()) - 1, &db), 0);
    EXPECT_EQ(api().GetAttenuators(static_cast<int>(steps.size()), &db), -1);
    api().CloseHW();
  }
}

// ---- IF gain -------------------------------------------------------------------

TEST_F(GainTest, IfSliderAndModeListApplyTheirPresets) {
  fake::setTuner(RTLSDR_TUNER_E4000);
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  api().ShowGUI();
  pumpMessages();
  // "Default" at start-up: the slider locked, yet the six stages written.
  EXPECT_EQ(panel.sliderMin(IDC_IF_SLIDER), -5);
  EXPECT_EQ(panel.sliderMax(IDC_IF_SLIDER), 0);
  EXPECT_EQ(sliderTicks(panel, IDC_IF_SLIDER), (std::vector<int>{-5, -4, -3, -2, -1, 0}));
  EXPECT_EQ(panel.sliderPos(IDC_IF_SLIDER), 0);
  EXPECT_FALSE(panel.isEnabled(IDC_IF_SLIDER));
  EXPECT_EQ(panel.text(IDC_IF_LEVEL_LABEL), "Default");
  EXPECT_EQ(ifWrites(), stageWrites(kDefaultStages));
  EXPECT_EQ(api().ExtIoGetActualMgcIdx(), 0);
  EXPECT_EQ(panel.items(IDC_IF_MODE_LIST),
            (std::vector<std::string>{"Default", "Linearity", "Sensitivity"}));
  forget();

  panel.selectRow(IDC_IF_MODE_LIST, 2);  // Sensitivity, at the level in force
  EXPECT_TRUE(panel.isEnabled(IDC_IF_SLIDER));
  EXPECT_EQ(panel.text(IDC_IF_LEVEL_LABEL), "5.0 dB");
  EXPECT_EQ(ifWrites(), stageWrites({-30, 0, 0, 20, 30, 30}));
  forget();

  EXPECT_EQ(api().ExtIoSetMGC(5), 0);
  EXPECT_EQ(ifWrites(), stageWrites({60, 60, 0, 0, 90, 90}));
  EXPECT_EQ(panel.text(IDC_IF_LEVEL_LABEL), "30.0 dB");
  EXPECT_EQ(panel.sliderPos(IDC_IF_SLIDER), -5) << "at the top";
  EXPECT_EQ(api().ExtIoGetActualMgcIdx(), 5);
  float db = 0.0f;
  EXPECT_EQ(api().ExtIoGetMGCs(5, &db), 0);
  EXPECT_FLOAT_EQ(db, 30.0f);
  EXPECT_EQ(api().ExtIoGetMGCs(6, &db), -1);
  pumpMessages();
  EXPECT_TRUE(HostLog::notifications().empty()) << "the host's own level is not echoed";
  forget();

  pressArrow(panel, IDC_IF_SLIDER, VK_DOWN);
  EXPECT_EQ(panel.sliderPos(IDC_IF_SLIDER), -4);
  EXPECT_EQ(panel.text(IDC_IF_LEVEL_LABEL), "25.0 dB");
  EXPECT_EQ(ifWrites(), stageWrites({60, 30, 0, 10, 90, 60}));
  EXPECT_EQ(api().ExtIoGetActualMgcIdx(), 4);
  EXPECT_EQ(HostLog::notifications(), std::vector<int32_t>{kGainChanged});
  forget();

  // A drag up and back onto the level in force: two new levels, then
  // nothing more when it is let go.
  dragThrough(panel, IDC_IF_SLIDER, -5);
  dragThrough(panel, IDC_IF_SLIDER, -4);
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{kGainChanged, kGainChanged}));
  forget();
  releaseDrag(panel, IDC_IF_SLIDER);
  EXPECT_TRUE(fake::callTexts().empty());
  EXPECT_TRUE(HostLog::notifications().empty());

  panel.selectRow(IDC_IF_MODE_LIST, 0);  // Default keeps the level
  EXPECT_FALSE(panel.isEnabled(IDC_IF_SLIDER));
  EXPECT_EQ(panel.text(IDC_IF_LEVEL_LABEL), "Default");
  EXPECT_EQ(ifWrites(), stageWrites(kDefaultStages));
  EXPECT_EQ(api().ExtIoGetActualMgcIdx(), 4);
  forget();
  EXPECT_EQ(api().ExtIoSetMGC(2), 0);  // moves the locked slider
  EXPECT_EQ(panel.sliderPos(IDC_IF_SLIDER), -2);
  EXPECT_EQ(panel.text(IDC_IF_LEVEL_LABEL), "Default");
  EXPECT_EQ(ifWrites(), stageWrites(kDefaultStages));
  EXPECT_EQ(api().ExtIoGetActualMgcIdx(), 2);
  pumpMessages();
  EXPECT_TRUE(HostLog::notifications().empty());
}

// ---- After the panel ---------------------------------------------------------------

TEST_F(GainTest, AfterCloseHwOnlyTheIfLevelRemains) {
  fake::setTuner(RTLSDR_TUNER_E4000);
  PanelWindow panel = open({0, 9, 14}, false);
  ASSERT_TRUE(panel);
  ASSERT_EQ(api().SetAttenuator(2), 0);
  ASSERT_EQ(api().ExtIoSetMGC(3), 0);
  api().CloseHW();
  EXPECT_FALSE(PanelWindow::find());
  fake::clearCalls();

  float db = 0.0f;
  EXPECT_EQ(api().GetAttenuators(0, &db), -1);
  EXPECT_EQ(api().SetAttenuator(0), -1);
  EXPECT_EQ(api().GetActualAttIdx(), -1);
  EXPECT_EQ(api().ExtIoGetActualMgcIdx(), 3) << "the level outlives the panel";
  EXPECT_EQ(api().ExtIoSetMGC(5), 0);
  EXPECT_EQ(api().ExtIoGetActualMgcIdx(), 5);
  EXPECT_TRUE(fake::callTexts().empty());
  EXPECT_TRUE(windowsOfOurs().empty());
}

}  // namespace
}  // namespace wine_harness
