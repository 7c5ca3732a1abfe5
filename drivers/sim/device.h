// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// One open simulated dongle: the driver's per-handle state and its results,
// function by function, plus the sample stream. Every member is safe to call
// from any thread at any time, as hosts tune and change gain from their own
// thread while rtlsdr_read_async runs on another; the read_async callback runs
// with no lock held, so it may call anything except close. Units: Hz, tenths
// of a dB, bytes. Results are the driver's: 0 or a negative code.
//
// Leaves out the driver's Linux-build chatter (kernel-driver detaching,
// zero-copy buffer messages), as a Windows build prints none of it, and any
// USB timing jitter: transfers complete exactly on the sample clock.
#pragma once

#include "config.h"
#include "scene.h"

#include <rtl-sdr.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace brastovina::sim {

using Eeprom = std::array<uint8_t, 256>;

// The gain the simulation assumes while the tuner's own AGC runs: the middle
// of the driver's table. Scene levels are given at this gain.
int automaticGain(rtlsdr_tuner tuner);

// The EEPROM image a dongle with this identity ships with.
Eeprom defaultEeprom(const DongleConfig& dongle);

class Device {
 public:
  // Told once, with the device's lock held, when the dongle is pulled out.
  using LostHandler = std::function<void(const Device&)>;

  // `eeprom` outlives the device; it persists across handles as a real
  // EEPROM does. `index` is the dongle's place in the configuration.
  Device(uint32_t index, DongleConfig dongle, const SceneConfig& scene, FaultConfig faults,
         Eeprom& eeprom, LostHandler on_lost = {});

  uint32_t index() const { return index_; }

  // Tuning.
  int setCenterFrequency(uint32_t frequency_hz);
  uint32_t centerFrequency() const;
  int setFrequencyCorrection(int ppm);
  int frequencyCorrection() const;
  int setXtalFrequencies(uint32_t rtl_xtal_hz, uint32_t tuner_xtal_hz);
  int xtalFrequencies(uint32_t* rtl_xtal_hz, uint32_t* tuner_xtal_hz) const;
  int setDirectSampling(int on);
  int directSampling() const;
  int setOffsetTuning(int on);
  int offsetTuning() const;

  // Sample rate.
  int setSampleRate(uint32_t rate_hz);
  uint32_t sampleRate() const;

  // Tuner and demodulator settings.
  rtlsdr_tuner tunerType() const { return dongle_.tuner; }
  int tunerGains(int* gains) const;
  int setTunerGain(int gain_tenth_db);
  int tunerGain() const;
  int setTunerGainMode(int manual);
  int setTunerIfGain(int stage, int gain_tenth_db);
  int setTunerBandwidth(uint32_t bandwidth_hz);
  int setAgcMode(int on);
  int setTestMode(int on);
  int setBiasTee(int gpio, int on);

  // Identity.
  int usbStrings(char* manufacturer, char* product, char* serial);
  int readEeprom(uint8_t* data, uint8_t offset, uint16_t length);  // 1 on success, as the driver
  int writeEeprom(const uint8_t* data, uint8_t offset, uint16_t length);

  // Streaming.
  int resetBuffer();
  int readSync(void* buffer, int length, int* read_bytes);
  int readAsync(rtlsdr_read_async_cb_t callback, void* context, uint32_t buffer_count,
                uint32_t buffer_bytes);
  int cancelAsync();

  // Waits, without a timeout, until no read is in progress, as the driver's
  // close does; the caller then destroys the device. Returns -1 (and does
  // not wait) when called from inside the read_async callback, where the
  // driver would deadlock.
  int waitForClose();

 private:
  using Clock = std::chrono::steady_clock;
  enum class AsyncState { kInactive, kCanceling, kRunning };

  // Values of demod register 0x19, which AGC and test mode share.
  static constexpr uint8_t kModeAgcOn = 0x25;
  static constexpr uint8_t kModeNeither = 0x05;
  static constexpr uint8_t kModeTestOn = 0x03;

  // What one transfer carries, decided under the lock, produced outside it.
  struct TransferPlan {
    uint32_t bytes;
    uint32_t sequence;
    bool test_mode;
    double sample_rate_hz;
    Scene::View view;
  };

  // Completion times of transfers: never ahead of the sample clock, and a
  // reader that falls behind by more than `backlog` loses the difference
  // instead of receiving a burst.
  class StreamClock {
   public:
    void restart(Clock::time_point now) { ready_ = now; }
    Clock::time_point complete(double seconds, Clock::time_point now, double backlog_seconds);

   private:
    Clock::time_point ready_{};
  };

  // Locked helpers; each expects mutex_ held.
  bool presentLocked();
  int tuneLocked(uint32_t frequency_hz);
  int applyTunerBandwidthLocked(uint32_t bandwidth_hz);
  int applyOffsetTuningLocked(bool on);
  int applySampleRateLocked(uint32_t rate_hz);
  void startStreamingLocked();
  std::optional<Clock::time_point> unplugTimeLocked() const;
  bool stalledLocked() const;
  // A stalled loop: no transfer completes, and like the driver's event loop
  // it looks at a cancel or a loss only on its 1 s timeout.
  int waitOutStallLocked(std::unique_lock<std::mutex>& lock);
  double streamRateLocked() const;
  TransferPlan planTransferLocked(uint32_t bytes);
  // Sleeps until `deadline`; false if the device got lost first or, for the
  // async loop, the loop was cancelled.
  bool sleepLocked(std::unique_lock<std::mutex>& lock, Clock::time_point deadline, bool async_loop);
  void endAsyncLocked();

  void produce(uint8_t* out, const TransferPlan& plan);
  int runAsyncLoop(std::unique_lock<std::mutex>& lock, rtlsdr_read_async_cb_t callback,
                   void* context, uint32_t buffer_count, uint32_t buffer_bytes);

  const uint32_t index_;
  const DongleConfig dongle_;
  const FaultConfig faults_;
  const LostHandler on_lost_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;  // reader state, cancel, loss

  // Guarded by mutex_: the driver's stored settings.
  Eeprom& eeprom_;
  uint32_t center_hz_ = 0;
  uint32_t rate_hz_ = 0;
  double achieved_rate_hz_ = 0.0;
  uint32_t bandwidth_hz_ = 0;
  int ppm_ = 0;
  uint32_t rtl_xtal_hz_;
  uint32_t tuner_xtal_hz_;
  uint32_t r82xx_if_hz_;
  int gain_tenth_db_ = 0;
  bool manual_gain_ = false;
  int hardware_gain_tenth_db_;  // what the tuner runs at in manual mode
  int direct_sampling_ = 0;
  uint32_t offset_hz_ = 0;
  bool locked_ = false;
  uint8_t mode_register_;

  // Guarded by mutex_: presence and streaming.
  bool lost_ = false;
  AsyncState async_state_ = AsyncState::kInactive;
  bool reading_ = false;  // a read_sync or the read_async loop holds the stream
  std::thread::id loop_thread_;
  std::optional<Clock::time_point> first_read_at_;
  uint32_t sequence_ = 0;
  uint32_t transfers_ = 0;
  StreamClock sync_clock_;

  // Touched only by the thread that holds the stream (reading_).
  Scene scene_;
  uint8_t test_counter_ = 0;
};

}  // namespace brastovina::sim
