// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The host's thread working every control while the worker streams: tuning,
// sample rate, gains, IF levels, the panel's boxes, sliders, lists and
// fields, reads of what the host shows, and stops and restarts of the
// stream. The point is the sanitizer builds: under ThreadSanitizer this is
// where a race between the host's thread and the worker shows, under
// AddressSanitizer a buffer used after StopHW freed it. The plain build only
// checks that the blocks arrive whole, in order and on the worker. Nothing
// here times anything.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "panel/panel_controls.h"
#include "plugin_fixture.h"

namespace {

using testing_support::PluginFixture;
using testing_support::ReceivedBlock;

constexpr int kRounds = 4;  // stream starts
// Passes over every control per start, at least; and on until the worker
// has delivered this many blocks beside them.
constexpr int kActionsPerRound = 150;
constexpr uint64_t kBlocksPerRound = 200;

class ConcurrentControl : public PluginFixture {
 protected:
  // One pass of the host and the user over every control, varied by `i`.
  void workEveryControl(int i) {
    auto& p = panel();
    SetHWLO64(88000000 + int64_t{i % 200} * 100000);
    ExtIoSetSrate(i % 10);
    SetAttenuator(i % gainStepCount());
    ExtIoSetMGC(i % 6);
    p.userType(IDC_CORRECTION_EDIT, std::to_string(i % 60));
    p.userStepUpDown(i % 2 ? 1 : -1);
    p.userClick(IDC_RTL_AGC_BOX);
    p.userClick(IDC_OFFSET_TUNING_BOX);
    if (i % 7 == 0) p.userClick(IDC_TUNER_AGC_BOX);
    p.userScroll(IDC_GAIN_SLIDER, panel::kThumbTrack, -(i % 500));
    p.userLine(IDC_GAIN_SLIDER, i % 2 ? panel::kLineUp : panel::kLineDown);
    p.userScroll(IDC_IF_SLIDER, panel::kThumbPosition, -(i % 6));
    p.userSelect(IDC_IF_MODE_LIST, i % 3);
    p.userSelect(IDC_SAMPLE_RATE_LIST, (i + 3) % 10);
    p.userType(IDC_SAMPLE_RATE_LIST, std::to_string(1000000 + i * 1000));
    p.userSelect(IDC_DIRECT_SAMPLING_LIST, i % 5 == 0 ? 1 : 0);
    // Locked while streaming: the worker reads the block size and device.
    EXPECT_FALSE(p.userSelect(IDC_BUFFER_SIZE_LIST, i % 9));
    EXPECT_FALSE(p.userSelect(IDC_DEVICE_LIST, 0));
    GetHWLO64();
    GetHWLO();
    GetHWSR();
    GetActualAttIdx();
    ExtIoGetActualSrateIdx();
    ExtIoGetActualMgcIdx();
    float gain_db = 0;
    GetAttenuators(i % gainStepCount(), &gain_db);
    if (i % 25 == 0) {
      ShowGUI();
      SwitchGUI();
    }
  }
};

TEST_F(ConcurrentControl, EveryControlWhileTheWorkerStreams) {
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    fake::reset();
    reload();
    fake::setTuner(RTLSDR_TUNER_E4000);  // its IF stages take the presets
    fake::ReadLoopScript loop;
    loop.end = fake::LoopEnd::kContinuous;
    loop.continuous_pause = std::chrono::microseconds(100);
    fake::setReadLoop(loop);
    if (u8_mode) ExtIoSDRInfo(7, 0, nullptr);
    storeSetting(kTunerAgc, 0);
    storeSetting(kBufferSize, 2);  // 4 KiB: many blocks per pass
    initAndOpen();
    const std::size_t blocks_before = blockCount();

    std::vector<std::size_t> round_ends;
    for (int round = 0; round < kRounds; ++round) {
      ASSERT_EQ(StartHW64(100000000), 2048);
      const uint64_t enough = fake::loopStats().callbacks + kBlocksPerRound;
      for (int i = 0; i < kActionsPerRound || fake::loopStats().callbacks < enough; ++i) {
        workEveryControl(round * kActionsPerRound + i);
      }
      StopHW();
      round_ends.push_back(blockCount());
    }
    CloseHW();

    const std::vector<ReceivedBlock> received = blocks();
    ASSERT_GT(received.size(), blocks_before + kRounds) << "the stream starved";
    uint32_t previous = 0;
    for (std::size_t i = blocks_before; i < received.size(); ++i) {
      const ReceivedBlock& block = received[i];
      ASSERT_EQ(block.count, 4096);
      ASSERT_NE(block.thread, std::this_thread::get_id()) << "a block came on the host's thread";
      uint32_t number = 0;
      for (int k = 0; k < 4; ++k) {
        const int byte =
            u8_mode ? block.head.at(k)
                    : static_cast<int16_t>(block.head.at(2 * k) | (block.head.at(2 * k + 1) << 8)) +
                          128;
        number |= static_cast<uint32_t>(byte) << (8 * k);
      }
      // The fake numbers its blocks across loops, and the plug-in drops
      // none of its whole blocks: one more than the block before, always.
      if (i > blocks_before) {
        ASSERT_EQ(number, previous + 1) << "block " << i;
      }
      previous = number;
    }
  }
}

}  // namespace
