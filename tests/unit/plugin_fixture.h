// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The fixture of every plug-in test: a freshly loaded plug-in on the fake
// driver and the headless platform, with a host callback that records what
// the host would see.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "panel/headless/headless_panel_controls.h"
#include "wait_until.h"

namespace testing_support {

// One data block as the host received it.
struct ReceivedBlock {
  int32_t count = 0;
  std::vector<uint8_t> head;  // the block's first bytes (up to 64)
  std::thread::id thread;
};

// A call that does not come back is a hang; a test cannot recover from it,
// so the guard names the call and ends the process instead of letting the
// suite sit until its timeout.
class HangGuard {
 public:
  explicit HangGuard(std::string what);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  void watch();

  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::thread watcher_;
};
// The driver calls that write the six IF stages of the dongle with handle
// `handle`, as call texts; and two lists of call texts joined.
std::vector<std::string> ifStageWrites(int handle, const std::vector<int>& gains_tenth_db);
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b);

class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Two dongles: dongle 0 offers gains 0, 50, 100; dongle 1, "Second
  // dongle" with an R828D, offers 100 too but also 197.
  static void useTwoDongles();
  // A fresh load of the module, as at the start of every test, with the
  // fixture's callback registered again.
  static void reload();
  // InitHW then OpenHW, both expected to succeed.
  void initAndOpen();
  // The panel that OpenHW created; fails the test when there is none.
  panel::headless::HeadlessPanelControls& panel();

  // Notification codes received so far, in order, and their reset.
  std::vector<int32_t> notifications() const;
  void clearNotifications();
  // Data blocks received so far, in order.
  std::vector<ReceivedBlock> blocks() const;
  std::size_t blockCount() const;

  const std::vector<std::string>& messageBoxes() const;

 public:
  // The host's settings by their ExtIoGetSetting/ExtIoSetSetting index.
  enum Setting {
    kSampleRate,
    kTunerAgc,
    kRtlAgc,
    kFreqCorrection,
    kTunerGain,
    kBufferSize,
    kOffsetTuning,
    kDirectSampling,
    kDevice,
    kIfGain,
    kIfGainMode,
  };
  // Stores a setting as the host does, with ExtIoSetSetting.
  static void storeSetting(Setting setting, int32_t value);

  // The number of steps the host's attenuator list shows, 0 without a list.
  static int32_t gainStepCount();
  // The current tuner gain as the host reads it (GetAttenuators of
  // GetActualAttIdx), in tenths of a dB; INT32_MIN when it is no step.
  static int32_t hostGainTenthDb();

 private:
  static void freshModule();
  static void onHostCallback(int32_t count, int32_t status, float iq_offset, void* data);
  static std::mutex mutex_;
  static std::vector<int32_t> notifications_;
  static std::vector<ReceivedBlock> blocks_;
};

}  // namespace testing_support
