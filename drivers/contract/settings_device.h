// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The part of a Device that every edition with a lock of its own answers
// alike: the stored settings (driver_rules::HandleSettings) under the
// device's mutex, the getters over them, and the setters as the driver
// decides them. What a setting does to the dongle is the edition's, through
// the HandleHardware hooks the model calls and the per-setting hook
// applySetting; an edition adds those, its identity and the stream, whose
// hold it keeps in stream_ for close's wait.
//
// Left out: the tuner bandwidth beyond the driver's own decision, which an
// edition that cannot carry it overrides whole.
#pragma once

#include "device.h"
#include "rules/handle_settings.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace driver_abi {

class SettingsDevice : public Device, protected brastovina::driver_rules::HandleHardware {
 public:
  // ---- Tuning ----
  int setCenterFrequency(uint32_t frequency_hz) override;
  uint32_t centerFrequency() const override;
  int setFrequencyCorrection(int ppm) override;
  int frequencyCorrection() const override;
  int setXtalFrequencies(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz) override;
  int xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const override;
  int setDirectSampling(int on) override;
  int directSampling() const override;
  int setOffsetTuning(int on) override;
  int offsetTuning() const override;

  // ---- Sample rate ----
  int setSampleRate(uint32_t rate_hz) override;
  uint32_t sampleRate() const override;

  // ---- Tuner and demodulator ----
  // The tuner and its table never change while the handle is open.
  rtlsdr_tuner tunerType() const override { return settings_.tuner(); }
  int tunerGains(int* gains) const override { return settings_.tunerGains(gains); }
  int setTunerGain(int gain_tenth_db) override;
  int tunerGain() const override;
  int setTunerGainMode(int manual) override;
  int setTunerIfGain(int stage, int gain_tenth_db) override;
  int setTunerBandwidth(uint32_t bandwidth_hz) override;
  int setAgcMode(int on) override;
  int setTestMode(int on) override;
  int setBiasTee(int gpio, int on) override;

  // ---- Streaming ----
  // Over stream_: refused from the thread that holds the stream.
  int waitForClose() final;

 protected:
  explicit SettingsDevice(rtlsdr_tuner tuner) : settings_(tuner) {}

  // A setting the driver's rules let through, as the setter was given it,
  // and when the hook hears of it.
  enum class Setting {
    kCenterFrequency,      // value: Hz; once the tuner took it
    kFrequencyCorrection,  // value: ppm; before anything changes, never for the ppm already set
    kXtalFrequencies,      // value: RTL crystal, detail: tuner crystal, as asked; before
    kDirectSampling,       // value: on, as given; before
    kOffsetTuning,         // value: on, as given; before, past the driver's refusals
    kSampleRate,           // value: Hz; before, only for a rate the driver accepts
    kTunerGain,            // value: tenths of a dB; once the tuner's steps took it
    kTunerGainMode,        // value: manual, as given
    kTunerIfGain,          // value: stage, detail: tenths of a dB; once the E4000 took it
    kAgcMode,              // value: on, as given; after the register write
    kTestMode,             // value: on, as given; after the register write
    kBiasTee,              // value: GPIO, detail: on, as given
  };

  // The edition's part of a setting, with mutex_ held: 0, or the failure
  // the setter then answers (what the model had not yet changed stays).
  virtual int applySetting(Setting setting, int64_t value, int64_t detail) = 0;
  // Whether the dongle still answers, with mutex_ held; a setter that talks
  // to the tuner fails with -1 when it does not.
  virtual bool dongleAnswers() = 0;

  // A handle's async state, as the driver keeps it: read_async starts only
  // from inactive, cancel_async turns running into cancelling, and a lost
  // dongle leaves it cancelling until close. Each edition keeps its own,
  // under its own guard.
  enum class AsyncState { kInactive, kCanceling, kRunning };

  // Whether a read holds the stream (a read_sync, the read_async loop, or
  // what else of the edition's reads it), and on which thread; close waits
  // until it is let go.
  class StreamHold {
   public:
    bool held() const { return held_; }
    // By the thread that reads.
    void take() {
      held_ = true;
      holder_ = std::this_thread::get_id();
    }
    void release() {
      held_ = false;
      holder_ = std::thread::id();
      released_.notify_all();
    }

   private:
    friend class SettingsDevice;
    bool held_ = false;
    std::thread::id holder_;
    std::condition_variable released_;
  };

  // Guards settings_, stream_ and whatever else of the device the edition
  // says.
  mutable std::mutex mutex_;
  brastovina::driver_rules::HandleSettings settings_;
  StreamHold stream_;
};

}  // namespace driver_abi
