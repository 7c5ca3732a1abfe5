// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// One open handle's stored settings as the driver keeps them: the crystals,
// the ppm, the sample rate, the centre frequency, the IF, the offset, direct
// sampling, the tuner bandwidth and the gain, and for each setter the
// driver's order of side effects and its result (which calls re-tune, which
// failure zeroes the frequency, what is stored before a write can fail).
// Every edition holds one; what reaching the dongle means is the edition's,
// through HandleHardware.
//
// No I/O, no threads, no lock: the edition calls it under its own lock. What
// the driver prints is handed to HandleHardware::say.
#pragma once

#include "driver_rules.h"

#include <rtl-sdr.h>

#include <cstdint>
#include <string>

namespace brastovina::driver_rules {

// What the settings need from the dongle behind the handle.
class HandleHardware {
 public:
  // The demodulator's register writes that a setter makes: 0, or the failed
  // write's result (a lost dongle: -1).
  virtual int registerWrites() = 0;
  // The tuner's answer to being tuned (never asked in direct sampling).
  // `tuner_xtal_hz` is corrected by the ppm.
  virtual TuneOutcome tune(uint32_t tuner_frequency_hz, uint32_t if_hz, uint32_t tuner_xtal_hz) = 0;
  // Leaving direct sampling re-initialised the tuner: its own gain settings
  // are back to their defaults.
  virtual void tunerReinitialised() {}
  // What the driver prints on stderr, newlines included.
  virtual void say(const std::string& text) = 0;

 protected:
  ~HandleHardware() = default;
};

class HandleSettings {
 public:
  // A fresh open's settings for the tuner found.
  explicit HandleSettings(rtlsdr_tuner tuner);

  rtlsdr_tuner tuner() const { return tuner_; }

  // ---- The driver's getters ----
  uint32_t centerFrequency() const { return center_hz_; }
  int frequencyCorrection() const { return ppm_; }
  // Both crystals corrected by the ppm; a null pointer is skipped. 0.
  int xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const;
  int directSampling() const { return direct_sampling_; }
  int offsetTuning() const { return offset_hz_ ? 1 : 0; }
  uint32_t sampleRate() const { return rate_hz_; }
  int tunerGain() const { return gain_tenth_db_; }
  // The tuner's table into `gains` (if not null); its count.
  int tunerGains(int* gains) const;

  // What the settings make of the dongle: the rate the resampler runs at (0
  // before any is set), the IF, the offset-tuning offset.
  double achievedRateHz() const { return achieved_rate_hz_; }
  uint32_t ifHz() const { return if_hz_; }
  uint32_t rtlXtalHz() const { return rtl_xtal_hz_; }  // as set, not corrected
  uint32_t offsetHz() const { return offset_hz_; }

  // ---- The driver's setters, each with the driver's result ----
  int setCenterFrequency(uint32_t frequency_hz, HandleHardware& hardware);
  // -2 for the ppm already set, changing nothing.
  bool frequencyCorrectionRefused(int ppm) const;
  int setFrequencyCorrection(int ppm, HandleHardware& hardware);
  int setXtalFrequencies(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz, HandleHardware& hardware);
  int setDirectSampling(int on, HandleHardware& hardware);
  int setOffsetTuning(int on, HandleHardware& hardware);
  int setSampleRate(uint32_t rate_hz, HandleHardware& hardware);
  // The tuner's filter: the R82xx move their IF and re-tune; stored on 0.
  int setTunerBandwidth(uint32_t bandwidth_hz, HandleHardware& hardware);
  // Stores what rtlsdr_set_tuner_gain stores for `result`: the request on 0,
  // else 0; returns `result`.
  int storeTunerGain(int gain_tenth_db, int result);
  // Stores what rtlsdr_set_center_freq stores for `result` (the tuner's, or
  // a failed command's): the request on 0, else 0; returns `result`.
  int storeCenterFrequency(uint32_t frequency_hz, int result);

 private:
  int applyTunerFilter(uint32_t bandwidth_hz, HandleHardware& hardware);

  const rtlsdr_tuner tuner_;
  uint32_t center_hz_ = 0;
  uint32_t rate_hz_ = 0;
  double achieved_rate_hz_ = 0.0;
  uint32_t bandwidth_hz_ = 0;  // 0: the sample rate
  int ppm_ = 0;
  uint32_t rtl_xtal_hz_;
  uint32_t tuner_xtal_hz_;
  uint32_t if_hz_;
  int gain_tenth_db_ = 0;
  int direct_sampling_;
  uint32_t offset_hz_ = 0;
};

}  // namespace brastovina::driver_rules
