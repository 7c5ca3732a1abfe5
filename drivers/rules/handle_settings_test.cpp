// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The settings model against the driver's side effects: one table, a row
// per fact, each row a few driver calls on a fresh handle and what they
// leave (the last call's result, the stored frequency, how often the tuner
// was asked and for what).
#include "handle_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace brastovina::driver_rules {
namespace {

// A dongle whose tuner takes what the test says and whose register writes
// fail once it is "lost".
class RecordingHardware final : public HandleHardware {
 public:
  bool lost = false;
  int tuner_result = 0;
  int tunes = 0;
  uint32_t last_tuner_hz = 0;
  uint32_t last_if_hz = 0;
  std::string said;

  int registerWrites() override { return lost ? -1 : 0; }
  TuneOutcome tune(uint32_t tuner_frequency_hz, uint32_t if_hz, uint32_t) override {
    ++tunes;
    last_tuner_hz = tuner_frequency_hz;
    last_if_hz = if_hz;
    return {tuner_result, true, {}};
  }
  void say(const std::string& text) override { said += text; }
};

struct Case {
  const char* fact;
  rtlsdr_tuner tuner;
  // Runs the calls; returns the last one's result.
  std::function<int(HandleSettings&, RecordingHardware&)> calls;
  int result;
  uint32_t center_hz;
  int tunes;               // during the whole row
  uint32_t last_tuner_hz;  // 0 where the tuner was not asked
};

const Case kCases[] = {
    {"the ppm already set is refused and re-tunes nothing", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setCenterFrequency(100000000, h);
       return s.setFrequencyCorrection(0, h);
     },
     kSamePpm, 100000000, 1, 100000000},
    {"a new ppm re-tunes the stored frequency", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setCenterFrequency(100000000, h);
       return s.setFrequencyCorrection(10, h);
     },
     0, 100000000, 2, 100000000},
    {"a failed tuning stores 0", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) {
       h.tuner_result = -1;
       return s.setCenterFrequency(100000000, h);
     },
     -1, 0, 1, 100000000},
    {"direct sampling moves only the DDC", RTLSDR_TUNER_R820T,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setDirectSampling(1, h);
       return s.setCenterFrequency(4000000000u, h);
     },
     0, 4000000000u, 0, 0},
    {"an R82xx re-tunes with the rate's IF even with nothing tuned", RTLSDR_TUNER_R820T,
     [](HandleSettings& s, RecordingHardware& h) { return s.setSampleRate(2048000, h); }, 0, 0, 1,
     0},
    {"other tuners leave a rate's filter alone", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) { return s.setSampleRate(2048000, h); }, 0, 0, 0,
     0},
    {"a refused rate changes nothing", RTLSDR_TUNER_R820T,
     [](HandleSettings& s, RecordingHardware& h) { return s.setSampleRate(1000, h); },
     kInvalidArgument, 0, 0, 0},
    {"the R82xx refuse offset tuning before anything else", RTLSDR_TUNER_R828D,
     [](HandleSettings& s, RecordingHardware& h) {
       h.lost = true;
       return s.setOffsetTuning(1, h);
     },
     -2, 0, 0, 0},
    {"offset tuning asks the tuner for the frequency minus the offset", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setSampleRate(2048000, h);
       s.setCenterFrequency(100000000, h);
       return s.setOffsetTuning(1, h);
     },
     0, 100000000, 2, 100000000 - 1740800},
    {"a new rate moves the offset and re-tunes", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setSampleRate(2048000, h);
       s.setCenterFrequency(100000000, h);
       s.setOffsetTuning(1, h);
       return s.setSampleRate(2400000, h);
     },
     0, 100000000, 3, 100000000 - 2040000},
    {"a tuner crystal of 0 re-tunes although it names the same crystal", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setCenterFrequency(100000000, h);
       return s.setXtalFrequencies(0, 0, h);
     },
     0, 100000000, 2, 100000000},
    {"a lost dongle keeps the new ppm, fails, and zeroes the frequency", RTLSDR_TUNER_E4000,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setCenterFrequency(100000000, h);
       h.lost = true;
       const int result = s.setFrequencyCorrection(5, h);
       return s.frequencyCorrection() == 5 ? result : 99;
     },
     -1, 0, 1, 100000000},
    {"leaving direct sampling re-tunes the DDC's frequency and fails where the tuner does",
     RTLSDR_TUNER_R820T,
     [](HandleSettings& s, RecordingHardware& h) {
       s.setDirectSampling(1, h);
       s.setCenterFrequency(4000000000u, h);
       h.tuner_result = -1;
       return s.setDirectSampling(0, h);
     },
     -1, 0, 1, 4000000000u},
};

TEST(HandleSettings, SideEffectsAsTheDriverHasThem) {
  for (const Case& c : kCases) {
    HandleSettings settings(c.tuner);
    RecordingHardware hardware;
    EXPECT_EQ(c.calls(settings, hardware), c.result) << c.fact;
    EXPECT_EQ(settings.centerFrequency(), c.center_hz) << c.fact;
    EXPECT_EQ(hardware.tunes, c.tunes) << c.fact;
    EXPECT_EQ(hardware.last_tuner_hz, c.last_tuner_hz) << c.fact;
  }
}

TEST(HandleSettings, AFreshOpenAndWhatTheDriverPrints) {
  HandleSettings unknown(RTLSDR_TUNER_UNKNOWN);
  EXPECT_EQ(unknown.directSampling(), 1) << "an unknown tuner opens in direct sampling";
  HandleSettings r828d(RTLSDR_TUNER_R828D);
  uint32_t rtl_hz = 0, tuner_hz = 0;
  EXPECT_EQ(r828d.xtalFrequencies(&rtl_hz, &tuner_hz), 0);
  EXPECT_EQ(rtl_hz, kRtlXtalHz);
  EXPECT_EQ(tuner_hz, kR828dXtalHz);
  EXPECT_EQ(r828d.ifHz(), 3570000u);

  RecordingHardware hardware;
  r828d.setSampleRate(1000, hardware);
  r828d.setDirectSampling(2, hardware);
  r828d.setDirectSampling(0, hardware);
  EXPECT_EQ(hardware.said,
            "Invalid sample rate: 1000 Hz\n"
            "Enabled direct sampling mode, input 2\n"
            "Disabled direct sampling mode\n");
}

}  // namespace
}  // namespace brastovina::driver_rules
