// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// What a careless or hostile host can hand the plug-in: every entry point in
// every state of the device (before InitHW, before OpenHW, open, streaming,
// after CloseHW), each called twice in a row; a null pointer for every
// pointer argument; indices that name no row. Each call must answer what the
// plug-in documents (or -1 / nothing), return promptly and leave the plug-in
// able to stream and close. Leaves out the value rules of single settings and
// the panel's own input, which their subsystems' tests cover.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "panel/any_thread_panel.h"
#include "plugin_fixture.h"
#include "white_box.h"

namespace {

using testing_support::HangGuard;
using testing_support::kPromptly;
using testing_support::PluginFixture;

constexpr int64_t kTunedHz = 100000000;
constexpr int64_t kPairsPerDefaultBlock = 32768;

enum class Stage { kBeforeInit, kBeforeOpen, kOpen, kStreaming, kAfterClose };
constexpr Stage kStages[] = {Stage::kBeforeInit, Stage::kBeforeOpen, Stage::kOpen,
                             Stage::kStreaming, Stage::kAfterClose};

const char* stageName(Stage stage) {
  switch (stage) {
    case Stage::kBeforeInit: return "before InitHW";
    case Stage::kBeforeOpen: return "before OpenHW";
    case Stage::kOpen: return "open";
    case Stage::kStreaming: return "streaming";
    case Stage::kAfterClose: return "after CloseHW";
  }
  return "?";
}

// The answers to a first and a second call in a row; most calls answer the
// same twice.
struct Answers {
  // Implicit, so that a table row can say just the number.
  Answers(int64_t both) : first(both), second(both) {}
  Answers(int64_t first_answer, int64_t second_answer)
      : first(first_answer), second(second_answer) {}
  int64_t first;
  int64_t second;
};

constexpr int64_t kNothing = 0;  // what a void entry point "answers" here

// One entry point called with good arguments; void ones answer kNothing and
// InitHW/OpenHW answer 1 for true.
struct EntryCase {
  const char* call;
  std::function<int64_t()> invoke;
  Answers before_init, before_open, open, streaming, after_close;

  const Answers& in(Stage stage) const {
    switch (stage) {
      case Stage::kBeforeInit: return before_init;
      case Stage::kBeforeOpen: return before_open;
      case Stage::kOpen: return open;
      case Stage::kStreaming: return streaming;
      case Stage::kAfterClose: return after_close;
    }
    return open;
  }
};

template <typename Body>
std::function<int64_t()> nothing(Body body) {
  return [body] {
    body();
    return kNothing;
  };
}

int64_t initHw() {
  char name[16];
  char model[16];
  int type = 0;
  return InitHW(name, model, &type) ? 1 : 0;
}

std::vector<EntryCase> entryCases() {
  const int64_t lo = kTunedHz;
  const int64_t pairs = kPairsPerDefaultBlock;
  return {
      {"InitHW", initHw, 1, 1, 1, 1, 1},
      {"OpenHW", [] { return int64_t{OpenHW()}; }, 1, 1, 1, 1, 1},
      {"CloseHW", nothing(CloseHW), kNothing, kNothing, kNothing, kNothing, kNothing},
      {"GetStatus", [] { return int64_t{GetStatus()}; }, 0, 0, 0, 0, 0},
      // The same callback again, as a host that registers it at every open.
      {"SetCallback", nothing([] { SetCallback(white_box::hostCallback()); }), kNothing, kNothing,
       kNothing, kNothing, kNothing},
      {"ExtIoSDRInfo(7)", nothing([] { ExtIoSDRInfo(7, 0, nullptr); }), kNothing, kNothing,
       kNothing, kNothing, kNothing},
      {"ShowGUI", nothing(ShowGUI), kNothing, kNothing, kNothing, kNothing, kNothing},
      {"HideGUI", nothing(HideGUI), kNothing, kNothing, kNothing, kNothing, kNothing},
      {"SwitchGUI", nothing(SwitchGUI), kNothing, kNothing, kNothing, kNothing, kNothing},
      {"SetHWLO", [] { return int64_t{SetHWLO(kTunedHz)}; }, -1, -1, 0, 0, -1},
      {"SetHWLO64", [] { return SetHWLO64(kTunedHz); }, -1, -1, 0, 0, -1},
      {"GetHWLO", [] { return int64_t{GetHWLO()}; }, lo, lo, lo, lo, lo},
      {"GetHWLO64", GetHWLO64, lo, lo, lo, lo, lo},
      {"GetHWSR", [] { return int64_t{GetHWSR()}; }, 0, 0, 2400000, 2400000, 0},
      {"ExtIoGetSrates(0)",
       [] {
         double rate_hz = 0;
         return int64_t{ExtIoGetSrates(0, &rate_hz)};
       },
       0, 0, 0, 0, 0},
      // Without a panel every control reads 0.
      {"ExtIoGetActualSrateIdx", [] { return int64_t{ExtIoGetActualSrateIdx()}; }, 0, 0, 3, 3, 0},
      {"ExtIoSetSrate(3)", [] { return int64_t{ExtIoSetSrate(3)}; }, 0, 0, 0, 0, 0},
      // Without a panel every control reads 0, so does every setting.
      {"ExtIoGetSetting(0)",
       [] {
         char name[1024];
         char value[1024] = "untouched";
         const int result = ExtIoGetSetting(0, name, value);
         return result == 0 ? int64_t{std::atoi(value)} : int64_t{-100};
       },
       0, 0, 3, 3, 0},
      {"ExtIoSetSetting(0, \"9\")", nothing([] { ExtIoSetSetting(0, "9"); }), kNothing, kNothing,
       kNothing, kNothing, kNothing},
      {"StartHW", [] { return int64_t{StartHW(kTunedHz)}; }, -1, -1, {pairs, -1}, -1, -1},
      {"StartHW64", [] { return int64_t{StartHW64(kTunedHz)}; }, -1, -1, {pairs, -1}, -1, -1},
      {"StopHW", nothing(StopHW), kNothing, kNothing, kNothing, kNothing, kNothing},
      {"GetAttenuators(0)",
       [] {
         float gain_db = 0;
         return int64_t{GetAttenuators(0, &gain_db)};
       },
       -1, -1, 0, 0, -1},
      {"GetActualAttIdx", [] { return int64_t{GetActualAttIdx()}; }, -1, -1, 0, 0, -1},
      {"SetAttenuator(0)", [] { return int64_t{SetAttenuator(0)}; }, -1, -1, 0, 0, -1},
      {"ExtIoGetMGCs(0)",
       [] {
         float gain_db = 0;
         return int64_t{ExtIoGetMGCs(0, &gain_db)};
       },
       0, 0, 0, 0, 0},
      // The current IF level is first set by the panel's start-up and
      // survives CloseHW.
      {"ExtIoGetActualMgcIdx", [] { return int64_t{ExtIoGetActualMgcIdx()}; }, -1, -1, 0, 0, 0},
      {"ExtIoSetMGC(0)", [] { return int64_t{ExtIoSetMGC(0)}; }, 0, 0, 0, 0, 0},
  };
}

class BadInput : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    fake::ReadLoopScript loop;
    loop.end = fake::LoopEnd::kContinuous;
    loop.continuous_pause = std::chrono::microseconds(500);
    fake::setReadLoop(loop);
  }

  void enter(Stage stage) {
    HangGuard guard(std::string("reaching the stage ") + stageName(stage));
    if (stage == Stage::kBeforeInit) return;
    char name[16];
    char model[16];
    int type = 0;
    ASSERT_TRUE(InitHW(name, model, &type));
    if (stage == Stage::kBeforeOpen) return;
    ASSERT_TRUE(OpenHW());
    if (stage == Stage::kStreaming) {
      ASSERT_EQ(StartHW64(kTunedHz), kPairsPerDefaultBlock);
      ASSERT_TRUE(fake::waitForCallbacks(2, kPromptly));
    }
    if (stage == Stage::kAfterClose) CloseHW();
  }

  // Whatever came before, the host can still stop and close, and nothing of
  // the driver's is left behind.
  void leave() {
    {
      HangGuard guard("StopHW and CloseHW after the case");
      StopHW();
      CloseHW();
    }
    EXPECT_EQ(fake::openHandles(), 0u) << "a dongle was left open";
    EXPECT_TRUE(fake::waitUntilNoLoop(kPromptly)) << "a read loop outlived CloseHW";
    EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr)
        << "a panel outlived CloseHW";
    EXPECT_FALSE(white_box::streamHeld()) << "a worker outlived StopHW";
  }

  // The plug-in still works after the case: a fresh open streams.
  void expectStillStreams() {
    HangGuard guard("the stream after the case");
    fake::clearCalls();
    char name[16];
    char model[16];
    int type = 0;
    ASSERT_TRUE(InitHW(name, model, &type));
    ASSERT_TRUE(OpenHW());
    const uint64_t before = fake::loopStats().callbacks;
    ASSERT_GT(StartHW64(kTunedHz), 0);
    EXPECT_TRUE(fake::waitForCallbacks(before + 2, kPromptly));
    StopHW();
    CloseHW();
  }
};

TEST_F(BadInput, EveryEntryPointInEveryStateTwiceInARow) {
  for (const EntryCase& c : entryCases()) {
    for (Stage stage : kStages) {
      SCOPED_TRACE(std::string(c.call) + " " + stageName(stage));
      fake::reset();
      fake::ReadLoopScript loop;
      loop.end = fake::LoopEnd::kContinuous;
      loop.continuous_pause = std::chrono::microseconds(500);
      fake::setReadLoop(loop);
      reload();
      enter(stage);
      int64_t first = 0;
      int64_t second = 0;
      {
        HangGuard guard(std::string(c.call) + " " + stageName(stage));
        first = c.invoke();
        second = c.invoke();
      }
      EXPECT_EQ(first, c.in(stage).first) << "first call";
      EXPECT_EQ(second, c.in(stage).second) << "second call";
      // A stream that is still held keeps delivering: no call but StopHW,
      // CloseHW and OpenHW ends it.
      if (white_box::streamHeld()) {
        const uint64_t seen = fake::loopStats().callbacks;
        EXPECT_TRUE(fake::waitForCallbacks(seen + 2, kPromptly)) << "the stream stalled";
      } else {
        EXPECT_TRUE(fake::waitUntilNoLoop(kPromptly)) << "a read loop runs without a worker";
      }
      leave();
    }
  }
  expectStillStreams();
}

TEST_F(BadInput, CloseOrSecondOpenWhileStreamingEndTheStreamFirst) {
  struct Case {
    const char* call;
    std::function<void()> invoke;
    bool device_open_after;
  };
  const Case cases[] = {
      {"CloseHW", CloseHW, false},
      {"OpenHW", [] { ASSERT_TRUE(OpenHW()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    enter(Stage::kStreaming);
    {
      HangGuard guard(std::string(c.call) + " while streaming");
      c.invoke();
    }
    EXPECT_EQ(fake::loopStats().loops_active, 0u) << "the read loop still runs";
    EXPECT_FALSE(white_box::streamHeld());
    EXPECT_EQ(white_box::conversionBuffer(), nullptr);
    EXPECT_EQ(fake::openHandles(), c.device_open_after ? 1u : 0u);
    // The controls the stream had locked are usable again.
    if (c.device_open_after) {
      EXPECT_TRUE(panel().isEnabled(IDC_DEVICE_LIST));
      EXPECT_TRUE(panel().isEnabled(IDC_BUFFER_SIZE_LIST));
      EXPECT_EQ(StartHW64(kTunedHz), kPairsPerDefaultBlock);
    }
    leave();
  }
}

// ---- Null pointers ----------------------------------------------------------------------------

TEST_F(BadInput, InitHwTakesAnyOfItsFieldsAsMissing) {
  struct Case {
    const char* name;
    bool name_field, model_field, type_field;
  };
  const Case cases[] = {
      {"no name", false, true, true},
      {"no model", true, false, true},
      {"no type", true, true, false},
      {"nothing", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    extio::resetPlugin();
    char name[16] = "untouched";
    char model[16] = "untouched";
    int type = -7;
    {
      HangGuard guard(std::string("InitHW with ") + c.name);
      EXPECT_TRUE(InitHW(c.name_field ? name : nullptr, c.model_field ? model : nullptr,
                         c.type_field ? &type : nullptr));
    }
    EXPECT_STREQ(name, c.name_field ? "Brastovinaradio" : "untouched");
    EXPECT_STREQ(model, c.model_field ? "USB" : "untouched");
    EXPECT_EQ(type, c.type_field ? 3 : -7);
    EXPECT_TRUE(white_box::initDone());
  }
}

TEST_F(BadInput, OutputPointersThatAreMissingGetMinusOne) {
  initAndOpen();
  struct Case {
    const char* call;
    std::function<int()> invoke;
  };
  const Case cases[] = {
      {"ExtIoGetSrates(0, null)", [] { return ExtIoGetSrates(0, nullptr); }},
      {"GetAttenuators(0, null)", [] { return GetAttenuators(0, nullptr); }},
      {"ExtIoGetMGCs(0, null)", [] { return ExtIoGetMGCs(0, nullptr); }},
      {"ExtIoGetSetting(0, null, value)",
       [] {
         char value[1024] = "untouched";
         const int result = ExtIoGetSetting(0, nullptr, value);
         EXPECT_STREQ(value, "untouched");
         return result;
       }},
      {"ExtIoGetSetting(0, name, null)",
       [] {
         char name[1024] = "untouched";
         const int result = ExtIoGetSetting(0, name, nullptr);
         EXPECT_STREQ(name, "untouched");
         return result;
       }},
      {"ExtIoGetSetting(0, null, null)", [] { return ExtIoGetSetting(0, nullptr, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    HangGuard guard(c.call);
    EXPECT_EQ(c.invoke(), -1);
  }
}

TEST_F(BadInput, SettingsWithoutATextAreIgnored) {
  const core::StoredSettings before = white_box::storedSettings();
  for (int index = -1; index <= 11; ++index) {
    HangGuard guard("ExtIoSetSetting(" + std::to_string(index) + ", null)");
    ExtIoSetSetting(index, nullptr);
  }
  EXPECT_EQ(std::memcmp(&before, &white_box::storedSettings(), sizeof before), 0);
}

// The format shows in the hardware type InitHW answers: 3 for 16-bit, 9 for
// 8-bit samples.
TEST_F(BadInput, ExtIoSdrInfoIgnoresItsPointerAndUnknownCodes) {
  const int codes[] = {INT_MIN, -1, 0, 6, 8, INT_MAX};
  const auto typeAfter = [&](bool then_u8) {
    reload();
    for (int code : codes) ExtIoSDRInfo(code, -1, nullptr);
    if (then_u8) ExtIoSDRInfo(7, INT_MIN, nullptr);
    char name[16] = {};
    char model[16] = {};
    int type = 0;
    EXPECT_TRUE(InitHW(name, model, &type));
    return type;
  };
  EXPECT_EQ(typeAfter(false), 3);
  EXPECT_EQ(typeAfter(true), 9);
}

// A host that registers no callback, or takes its callback back, gets
// nothing: no notification, no block, and no crash on either thread.
TEST_F(BadInput, NoCallbackMeansNothingIsSent) {
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    extio::resetPlugin();
    if (u8_mode) ExtIoSDRInfo(7, 0, nullptr);
    storeSetting(kFreqCorrection, 12);  // notifies during OpenHW
    SetCallback(nullptr);
    HangGuard guard("a session without a callback");
    initAndOpen();
    EXPECT_EQ(StartHW64(kTunedHz), kPairsPerDefaultBlock);
    EXPECT_TRUE(fake::waitForCallbacks(fake::loopStats().callbacks + 3, kPromptly));
    EXPECT_EQ(ExtIoSetSrate(0), 0);
    EXPECT_EQ(SetHWLO64(kTunedHz + 1000), 0);
    StopHW();
    CloseHW();
    EXPECT_TRUE(notifications().empty());
    EXPECT_EQ(blockCount(), 0u);
  }
}

// ---- Indices that name no row -----------------------------------------------------------------

// Everything a refused call could have touched, as one comparable text.
std::string observable(panel::PanelControls& p) {
  const core::StoredSettings& s = white_box::storedSettings();
  std::ostringstream out;
  out << "driver calls " << fake::calls().size() << "; stored " << s.sample_rate_index << ' '
      << s.tuner_agc << ' ' << s.rtl_agc << ' ' << s.correction_ppm << ' ' << s.tuner_gain_tenth_db
      << ' ' << s.buffer_size_index << ' ' << s.offset_tuning << ' ' << s.direct_sampling << ' '
      << s.device_index << ' ' << s.if_level_index << ' ' << s.if_mode << "; gain "
      << white_box::currentGainTenthDb() << " IF " << ExtIoGetActualMgcIdx() << "; rows";
  for (int id : {IDC_DEVICE_LIST, IDC_DIRECT_SAMPLING_LIST, IDC_SAMPLE_RATE_LIST,
                 IDC_BUFFER_SIZE_LIST, IDC_IF_MODE_LIST}) {
    out << ' ' << p.selectedRow(id);
  }
  out << "; sliders " << p.sliderPos(IDC_GAIN_SLIDER) << ' ' << p.sliderPos(IDC_IF_SLIDER)
      << "; texts";
  for (int id : {IDC_SAMPLE_RATE_LIST, IDC_CORRECTION_EDIT, IDC_GAIN_LABEL, IDC_IF_LEVEL_LABEL}) {
    out << " '" << p.text(id) << '\'';
  }
  return out.str();
}

TEST_F(BadInput, IndicesOutsideEveryTableAreRefusedAndChangeNothing) {
  struct Case {
    const char* call;
    int first_bad;  // the first index past the table
    std::function<int(int index)> invoke;
  };
  const int gain_steps = 29;  // the R820T's table
  const Case cases[] = {
      {"ExtIoGetSrates", 10,
       [](int index) {
         double rate_hz = -1.0;
         const int result = ExtIoGetSrates(index, &rate_hz);
         EXPECT_EQ(rate_hz, -1.0) << "the rate was written";
         return result;
       }},
      {"ExtIoSetSrate", 10, ExtIoSetSrate},
      {"GetAttenuators", gain_steps,
       [](int index) {
         float gain_db = -1.0f;
         const int result = GetAttenuators(index, &gain_db);
         EXPECT_EQ(gain_db, -1.0f) << "the gain was written";
         return result;
       }},
      {"SetAttenuator", gain_steps, SetAttenuator},
      {"ExtIoGetMGCs", 6,
       [](int index) {
         float gain_db = -1.0f;
         const int result = ExtIoGetMGCs(index, &gain_db);
         EXPECT_EQ(gain_db, -1.0f) << "the gain was written";
         return result;
       }},
      {"ExtIoSetMGC", 6, ExtIoSetMGC},
      {"ExtIoGetSetting", 11,
       [](int index) {
         char name[1024] = "untouched";
         char value[1024] = "untouched";
         const int result = ExtIoGetSetting(index, name, value);
         EXPECT_STREQ(name, "untouched");
         EXPECT_STREQ(value, "untouched");
         return result;
       }},
      {"ExtIoSetSetting", 11,
       [](int index) {
         ExtIoSetSetting(index, "1");
         return -1;  // nothing to answer; observable() shows whether it stored
       }},
  };
  for (Stage stage : {Stage::kBeforeOpen, Stage::kOpen, Stage::kStreaming}) {
    SCOPED_TRACE(stageName(stage));
    enter(stage);
    ASSERT_EQ(gainStepCount(), stage == Stage::kBeforeOpen ? 0 : gain_steps);
    clearNotifications();
    for (const Case& c : cases) {
      for (int index : {-1, -2, INT_MIN, INT_MIN + 1, c.first_bad, c.first_bad + 1, 1000,
                        INT_MAX - 1, INT_MAX}) {
        SCOPED_TRACE(std::string(c.call) + "(" + std::to_string(index) + ")");
        panel::PanelControls& p = panel::anyThreadPanel();
        const std::string before = observable(p);
        HangGuard guard(std::string(c.call) + "(" + std::to_string(index) + ")");
        EXPECT_EQ(c.invoke(index), -1);
        EXPECT_EQ(observable(p), before);
      }
    }
    EXPECT_TRUE(notifications().empty());
    leave();
  }
}

// A frequency the driver cannot take is a failed tuning, also when it comes
// with StartHW: the stream starts all the same and the host reads back the
// last frequency that worked.
TEST_F(BadInput, FrequenciesOutsideTheDriversRangeAreFailedTunings) {
  initAndOpen();
  ASSERT_EQ(SetHWLO64(kTunedHz), 0);
  const int64_t frequencies[] = {0, -1, INT64_MIN, INT64_MAX, int64_t{1} << 32};
  for (int64_t frequency_hz : frequencies) {
    SCOPED_TRACE(frequency_hz);
    fake::clearCalls();
    EXPECT_EQ(SetHWLO64(frequency_hz), -1);
    EXPECT_EQ(fake::callCount("rtlsdr_set_center_freq"), 0u);
    EXPECT_EQ(GetHWLO64(), kTunedHz);
    EXPECT_EQ(StartHW64(frequency_hz), kPairsPerDefaultBlock);
    EXPECT_EQ(fake::callCount("rtlsdr_set_center_freq"), 0u);
    EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL NOT LOCKED");
    StopHW();
  }
}

}  // namespace
