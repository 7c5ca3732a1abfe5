// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The part of a Device that every edition with a lock of its own answers
// alike: the stored settings (driver_rules::HandleSettings) under the
// device's mutex, and the getters over them. An edition derives from it and
// adds the setters, which reach its dongle, and the stream.
#pragma once

#include "device.h"
#include "rules/handle_settings.h"

#include <mutex>

namespace driver_abi {

class SettingsDevice : public Device {
 public:
  uint32_t centerFrequency() const override {
    std::lock_guard lock(mutex_);
    return settings_.centerFrequency();
  }
  int frequencyCorrection() const override {
    std::lock_guard lock(mutex_);
    return settings_.frequencyCorrection();
  }
  int xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const override {
    std::lock_guard lock(mutex_);
    return settings_.xtalFrequencies(rtl_xtal_hz, tuner_xtal_hz);
  }
  int directSampling() const override {
    std::lock_guard lock(mutex_);
    return settings_.directSampling();
  }
  int offsetTuning() const override {
    std::lock_guard lock(mutex_);
    return settings_.offsetTuning();
  }
  uint32_t sampleRate() const override {
    std::lock_guard lock(mutex_);
    return settings_.sampleRate();
  }
  int tunerGain() const override {
    std::lock_guard lock(mutex_);
    return settings_.tunerGain();
  }
  // The tuner and its table never change while the handle is open.
  rtlsdr_tuner tunerType() const override { return settings_.tuner(); }
  int tunerGains(int* gains) const override { return settings_.tunerGains(gains); }

 protected:
  explicit SettingsDevice(rtlsdr_tuner tuner) : settings_(tuner) {}

  // Guards settings_ and whatever else of the device the edition says.
  mutable std::mutex mutex_;
  brastovina::driver_rules::HandleSettings settings_;
};

}  // namespace driver_abi
