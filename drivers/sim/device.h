// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// One open simulated dongle, an edition's Device (contract/device.h): the
// driver's per-handle settings (the rules' model) and the registers behind
// them, plus the sample stream. Every member is safe to call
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
#include "contract/settings_device.h"
#include "scene.h"

#include <rtl-sdr.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace brastovina::sim {

using Eeprom = std::array<uint8_t, 256>;

// The gain the simulation assumes while the tuner's own AGC runs: the middle
// of the driver's table. Scene levels are given at this gain.
int automaticGain(rtlsdr_tuner tuner);

// The EEPROM image a dongle with this identity ships with.
Eeprom defaultEeprom(const DongleConfig& dongle);

class Device : public driver_abi::SettingsDevice {
 public:
  // Told once, with the device's lock held, when the dongle is pulled out.
  using LostHandler = std::function<void(const Device&)>;

  // `eeprom` outlives the device; it persists across handles as a real
  // EEPROM does. `index` is the dongle's place in the configuration.
  Device(uint32_t index, DongleConfig dongle, const SceneConfig& scene, FaultConfig faults,
         Eeprom& eeprom, LostHandler on_lost = {});

  uint32_t index() const { return index_; }

  // Identity.
  int usbStrings(char* manufacturer, char* product, char* serial) override;
  int readEeprom(uint8_t* data, uint8_t offset,
                 uint16_t length) override;  // 1 on success, as the driver
  int writeEeprom(const uint8_t* data, uint8_t offset, uint16_t length) override;

  // Streaming: the scene as the tuned dongle receives it, paced by a
  // sample clock at the set rate (unless pacing is off), with the
  // configured faults on top. reset_buffer restarts read_sync's clock and,
  // when no read holds the stream, the transfer count; it answers the
  // `reset_error` fault, 0 unless one is set.
  int resetBuffer() override;
  // One transfer, ready when the clock says it has arrived; -6 while
  // another read holds the stream, -4 once the dongle is pulled out.
  int readSync(void* buffer, int length, int* read_bytes) override;
  // Runs on the calling thread and calls back with no lock held, so control
  // calls from other threads always get through; ends at the first check
  // after cancel_async (0) or at an unplug (-5, after the driver's "cb
  // transfer status" line); in a stall it sees either only on the driver's
  // 1 s event timeout.
  int readAsync(rtlsdr_read_async_cb_t callback, void* context, uint32_t buffer_count,
                uint32_t buffer_bytes) override;
  // -2 unless a read_async loop runs.
  int cancelAsync() override;

 private:
  using Clock = std::chrono::steady_clock;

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

  // What the settings meet on the simulated dongle; called with mutex_ held.
  // The gains and the AGC/test-mode register are the dongle's own part.
  int applySetting(Setting setting, int64_t value, int64_t detail) override;
  bool dongleAnswers() override { return presentLocked(); }
  int registerWrites() override;
  driver_rules::TuneOutcome tune(uint32_t tuner_frequency_hz, uint32_t if_hz,
                                 uint32_t tuner_xtal_hz) override;
  void tunerReinitialised() override;
  void say(const std::string& text) override;

  // Locked helpers; each expects mutex_ held.
  bool presentLocked();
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

  std::condition_variable changed_;  // cancel, loss

  // Guarded by mutex_, with the stored settings: the dongle's registers.
  Eeprom& eeprom_;
  bool manual_gain_ = false;
  int hardware_gain_tenth_db_;  // what the tuner runs at in manual mode
  bool locked_ = false;
  uint8_t mode_register_;

  // Guarded by mutex_: presence and streaming.
  bool lost_ = false;
  AsyncState async_state_ = AsyncState::kInactive;
  std::optional<Clock::time_point> first_read_at_;
  uint32_t sequence_ = 0;
  uint32_t transfers_ = 0;
  StreamClock sync_clock_;

  // Touched only by the thread that holds the stream (stream_).
  Scene scene_;
  uint8_t test_counter_ = 0;
};

}  // namespace brastovina::sim
