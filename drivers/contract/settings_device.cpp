// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// SettingsDevice: each setter is the driver's refusals, the edition's part,
// then the model, in the order that leaves the settings untouched when the
// edition's part fails before the model would have changed them.
#include "settings_device.h"

#include "rules/driver_rules.h"

#include <cstdio>

namespace driver_abi {

namespace rules = brastovina::driver_rules;

uint32_t SettingsDevice::centerFrequency() const {
  std::lock_guard lock(mutex_);
  return settings_.centerFrequency();
}

int SettingsDevice::frequencyCorrection() const {
  std::lock_guard lock(mutex_);
  return settings_.frequencyCorrection();
}

int SettingsDevice::xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const {
  std::lock_guard lock(mutex_);
  return settings_.xtalFrequencies(rtl_xtal_hz, tuner_xtal_hz);
}

int SettingsDevice::directSampling() const {
  std::lock_guard lock(mutex_);
  return settings_.directSampling();
}

int SettingsDevice::offsetTuning() const {
  std::lock_guard lock(mutex_);
  return settings_.offsetTuning();
}

uint32_t SettingsDevice::sampleRate() const {
  std::lock_guard lock(mutex_);
  return settings_.sampleRate();
}

int SettingsDevice::tunerGain() const {
  std::lock_guard lock(mutex_);
  return settings_.tunerGain();
}

// Only a frequency the tuner takes goes on to the dongle; if it cannot,
// the stored frequency is zeroed as after a failed tuning.
int SettingsDevice::setCenterFrequency(uint32_t frequency_hz) {
  std::lock_guard lock(mutex_);
  const int result = settings_.setCenterFrequency(frequency_hz, *this);
  if (result != 0) return result;
  return settings_.storeCenterFrequency(frequency_hz,
                                        applySetting(Setting::kCenterFrequency, frequency_hz, 0));
}

int SettingsDevice::setFrequencyCorrection(int ppm) {
  std::lock_guard lock(mutex_);
  if (settings_.frequencyCorrectionRefused(ppm)) return rules::kSamePpm;
  if (const int failure = applySetting(Setting::kFrequencyCorrection, ppm, 0)) return failure;
  return settings_.setFrequencyCorrection(ppm, *this);
}

int SettingsDevice::setXtalFrequencies(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz) {
  std::lock_guard lock(mutex_);
  if (!rules::rtlXtalAccepted(rtl_xtal_hz)) return rules::kXtalRefused;
  if (const int failure = applySetting(Setting::kXtalFrequencies, rtl_xtal_hz, tuner_xtal_hz)) {
    return failure;
  }
  return settings_.setXtalFrequencies(rtl_xtal_hz, tuner_xtal_hz, *this);
}

int SettingsDevice::setDirectSampling(int on) {
  std::lock_guard lock(mutex_);
  if (const int failure = applySetting(Setting::kDirectSampling, on, 0)) return failure;
  return settings_.setDirectSampling(on, *this);
}

int SettingsDevice::setOffsetTuning(int on) {
  std::lock_guard lock(mutex_);
  const int refusal = rules::offsetTuningRefusal(settings_.tuner(), settings_.directSampling());
  if (refusal != 0) return refusal;
  if (const int failure = applySetting(Setting::kOffsetTuning, on, 0)) return failure;
  return settings_.setOffsetTuning(on, *this);
}

// A refused rate reaches nobody; the model says why.
int SettingsDevice::setSampleRate(uint32_t rate_hz) {
  std::lock_guard lock(mutex_);
  if (rules::sampleRateAccepted(rate_hz)) {
    if (const int failure = applySetting(Setting::kSampleRate, rate_hz, 0)) return failure;
  }
  return settings_.setSampleRate(rate_hz, *this);
}

int SettingsDevice::setTunerGain(int gain_tenth_db) {
  std::lock_guard lock(mutex_);
  int result = dongleAnswers() ? rules::gainResult(settings_.tuner(), gain_tenth_db) : -1;
  if (result == 0) result = applySetting(Setting::kTunerGain, gain_tenth_db, 0);
  return settings_.storeTunerGain(gain_tenth_db, result);
}

int SettingsDevice::setTunerGainMode(int manual) {
  std::lock_guard lock(mutex_);
  if (!dongleAnswers()) return -1;
  return applySetting(Setting::kTunerGainMode, manual, 0);
}

int SettingsDevice::setTunerIfGain(int stage, int gain_tenth_db) {
  std::lock_guard lock(mutex_);
  // Only the E4000 has IF stages; the driver asks no other tuner.
  if (settings_.tuner() != RTLSDR_TUNER_E4000) return 0;
  if (!dongleAnswers()) return -1;
  const int result = rules::ifGainResult(settings_.tuner(), stage, gain_tenth_db);
  return result == 0 ? applySetting(Setting::kTunerIfGain, stage, gain_tenth_db) : result;
}

int SettingsDevice::setTunerBandwidth(uint32_t bandwidth_hz) {
  std::lock_guard lock(mutex_);
  // An unknown tuner has no filter to set.
  if (settings_.tuner() == RTLSDR_TUNER_UNKNOWN) return 0;
  if (!dongleAnswers()) return -1;
  return settings_.setTunerBandwidth(bandwidth_hz, *this);
}

int SettingsDevice::setAgcMode(int on) {
  std::lock_guard lock(mutex_);
  if (const int failure = registerWrites()) return failure;
  return applySetting(Setting::kAgcMode, on, 0);
}

int SettingsDevice::setTestMode(int on) {
  std::lock_guard lock(mutex_);
  if (const int failure = registerWrites()) return failure;
  return applySetting(Setting::kTestMode, on, 0);
}

// The driver ignores the GPIO writes' results; an edition may still refuse.
int SettingsDevice::setBiasTee(int gpio, int on) {
  std::lock_guard lock(mutex_);
  return applySetting(Setting::kBiasTee, gpio, on);
}

int SettingsDevice::waitForClose() {
  std::unique_lock lock(mutex_);
  if (stream_.held_ && stream_.holder_ == std::this_thread::get_id()) {
    std::fprintf(stderr,
                 "rtlsdr_close called from inside the read_async callback: the driver would "
                 "deadlock here; cancel, return from the callback, then close\n");
    return -1;
  }
  stream_.released_.wait(lock, [this] { return !stream_.held_; });
  return 0;
}

}  // namespace driver_abi
