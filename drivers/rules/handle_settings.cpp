// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// HandleSettings: the setters in the driver's order. A register write that
// fails is asked for where the driver writes, so what was stored before it
// stays stored.
#include "handle_settings.h"

#include <cstdio>
#include <cstring>

namespace brastovina::driver_rules {

HandleSettings::HandleSettings(rtlsdr_tuner tuner)
    : tuner_(tuner),
      rtl_xtal_hz_(kRtlXtalHz),
      tuner_xtal_hz_(defaultTunerXtal(tuner)),
      if_hz_(initialIf(tuner)),
      direct_sampling_(directSamplingAtOpen(tuner)) {}

int HandleSettings::xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const {
  if (rtl_xtal_hz) *rtl_xtal_hz = correctedXtal(rtl_xtal_hz_, ppm_);
  if (tuner_xtal_hz) *tuner_xtal_hz = correctedXtal(tuner_xtal_hz_, ppm_);
  return 0;
}

int HandleSettings::tunerGains(int* gains) const {
  const GainTable table = gainTable(tuner_);
  if (gains) std::memcpy(gains, table.values, sizeof(int) * static_cast<std::size_t>(table.count));
  return table.count;
}

int HandleSettings::setCenterFrequency(uint32_t frequency_hz, HandleHardware& hardware) {
  int result = hardware.registerWrites();
  if (result == 0 && !direct_sampling_) {
    // Direct sampling moves only the DDC: no range check, no offset.
    const TuneOutcome outcome =
        hardware.tune(frequency_hz - offset_hz_, if_hz_, correctedXtal(tuner_xtal_hz_, ppm_));
    if (!outcome.diagnostics.empty()) hardware.say(outcome.diagnostics);
    result = outcome.result;
  }
  return storeCenterFrequency(frequency_hz, result);
}

int HandleSettings::storeCenterFrequency(uint32_t frequency_hz, int result) {
  center_hz_ = result == 0 ? frequency_hz : 0;
  return result;
}

bool HandleSettings::frequencyCorrectionRefused(int ppm) const {
  return freqCorrectionRefused(ppm_, ppm);
}

int HandleSettings::setFrequencyCorrection(int ppm, HandleHardware& hardware) {
  if (frequencyCorrectionRefused(ppm)) return kSamePpm;
  ppm_ = ppm;
  int result = hardware.registerWrites();
  if (center_hz_) result |= setCenterFrequency(center_hz_, hardware);
  return result;
}

int HandleSettings::setXtalFrequencies(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz,
                                       HandleHardware& hardware) {
  if (!rtlXtalAccepted(rtl_xtal_hz)) return kXtalRefused;
  int result = 0;
  if (rtl_xtal_hz > 0 && rtl_xtal_hz != rtl_xtal_hz_) {
    rtl_xtal_hz_ = rtl_xtal_hz;
    if (rate_hz_) result = setSampleRate(rate_hz_, hardware);
  }
  // The request is compared, not what it stands for: 0 re-tunes every time.
  if (tuner_xtal_hz != tuner_xtal_hz_) {
    tuner_xtal_hz_ = tuner_xtal_hz == 0 ? rtl_xtal_hz_ : tuner_xtal_hz;
    if (center_hz_) result = setCenterFrequency(center_hz_, hardware);
  }
  return result;
}

int HandleSettings::setDirectSampling(int on, HandleHardware& hardware) {
  if (const int failure = hardware.registerWrites()) return failure;
  direct_sampling_ = on;
  if (on) {
    char line[64];
    std::snprintf(line, sizeof line, "Enabled direct sampling mode, input %i\n", on);
    hardware.say(line);
  } else {
    // The tuner is initialised again: the stored gain value goes stale.
    if_hz_ = initialIf(tuner_);
    hardware.tunerReinitialised();
    hardware.say("Disabled direct sampling mode\n");
  }
  return setCenterFrequency(center_hz_, hardware);
}

int HandleSettings::setOffsetTuning(int on, HandleHardware& hardware) {
  if (const int refusal = offsetTuningRefusal(tuner_, direct_sampling_)) return refusal;
  if (const int failure = hardware.registerWrites()) return failure;
  offset_hz_ = on ? offsetTuningHz(rate_hz_) : 0;
  return center_hz_ > offset_hz_ ? setCenterFrequency(center_hz_, hardware) : 0;
}

int HandleSettings::setSampleRate(uint32_t rate_hz, HandleHardware& hardware) {
  if (!sampleRateAccepted(rate_hz)) {
    hardware.say("Invalid sample rate: " + std::to_string(rate_hz) + " Hz\n");
    return kInvalidArgument;
  }
  const SampleRateSetting setting = sampleRateSetting(rate_hz, rtl_xtal_hz_);
  achieved_rate_hz_ = setting.achieved_hz;
  if (achieved_rate_hz_ != static_cast<double>(rate_hz)) {
    char line[64];
    std::snprintf(line, sizeof line, "Exact sample rate is: %f Hz\n", achieved_rate_hz_);
    hardware.say(line);
  }
  rate_hz_ = setting.reported_hz;
  // The driver ignores the filter's result, but its re-tune may still zero
  // the stored frequency.
  applyTunerFilter(bandwidth_hz_ > 0 ? bandwidth_hz_ : rate_hz_, hardware);
  if (const int failure = hardware.registerWrites()) return failure;
  if (offset_hz_) setOffsetTuning(1, hardware);
  return 0;
}

int HandleSettings::applyTunerFilter(uint32_t bandwidth_hz, HandleHardware& hardware) {
  if (!isR82xx(tuner_)) return 0;
  if_hz_ = r82xxIfFrequency(bandwidth_hz);
  return setCenterFrequency(center_hz_, hardware);
}

int HandleSettings::setTunerBandwidth(uint32_t bandwidth_hz, HandleHardware& hardware) {
  const int result = applyTunerFilter(bandwidth_hz > 0 ? bandwidth_hz : rate_hz_, hardware);
  if (result == 0) bandwidth_hz_ = bandwidth_hz;
  return result;
}

int HandleSettings::storeTunerGain(int gain_tenth_db, int result) {
  gain_tenth_db_ = result == 0 ? gain_tenth_db : 0;
  return result;
}

}  // namespace brastovina::driver_rules
