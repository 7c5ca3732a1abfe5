// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Entry points called from several threads at once and from inside the
// host's data callback, as real hosts call them: two threads tuning, two
// starting and two stopping, a callback that reads the settings on every
// block while the host stops and starts, a StopHW from inside the callback.
// The driver's control calls must never meet inside it (the fake counts
// every overlap, and the fixture fails any test that has one); the
// sanitizer builds catch the races and the freed handles; a hang ends the
// run through the guard.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "extio/extio_api.h"
#include "fake_rtlsdr.h"
#include "panel_resource.h"
#include "plugin_fixture.h"

namespace {

using testing_support::HangGuard;
using testing_support::kPromptly;
using testing_support::PluginFixture;
using testing_support::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr int64_t kTunedHz = 100000000;
constexpr int kPairsPerDefaultBlock = 32768;
// Long enough for two callers that do not keep apart to meet in the driver.
constexpr auto kControlCallTime = std::chrono::microseconds(200);

// Runs `body(i)` on `threads` threads released together; joins them.
template <typename Body>
void together(int threads, Body body) {
  std::promise<void> go;
  const std::shared_future<void> start = go.get_future().share();
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([&, i] {
      start.wait();
      body(i);
    });
  }
  go.set_value();
  for (std::thread& thread : running) thread.join();
}

void streamContinuously(std::chrono::microseconds pause) {
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = pause;
  fake::setReadLoop(loop);
}

// A host whose data callback calls back into the plug-in: the settings and
// the sample-rate index on every block, or StopHW on one block.
struct ReentrantHost {
  static std::atomic<int> blocks;
  static std::atomic<int> wrong_reads;
  static std::atomic<int> stop_on_block;  // 0: never
  static std::atomic<bool> stop_returned;
  static std::atomic<int> blocks_after_stop;
  static std::atomic<int64_t> stop_ns;

  static void reset() {
    blocks = 0;
    wrong_reads = 0;
    stop_on_block = 0;
    stop_returned = false;
    blocks_after_stop = 0;
    stop_ns = 0;
  }

  static void readingSettings(int32_t count, int32_t, float, void*) {
    if (count < 0) return;
    ++blocks;
    char name[1024];
    char value[1024];
    for (int index = 0; index < 11; ++index) {
      if (ExtIoGetSetting(index, name, value) != 0) ++wrong_reads;
    }
    // Nobody changes the rate here: the stored row 3 stays on the panel.
    if (ExtIoGetActualSrateIdx() != 3) ++wrong_reads;
  }

  static void stoppingInside(int32_t count, int32_t, float, void*) {
    if (count < 0) return;
    if (stop_returned) ++blocks_after_stop;
    if (++blocks != stop_on_block) return;
    const auto start = Clock::now();
    StopHW();
    stop_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    stop_returned = true;
  }
};
std::atomic<int> ReentrantHost::blocks{0};
std::atomic<int> ReentrantHost::wrong_reads{0};
std::atomic<int> ReentrantHost::stop_on_block{0};
std::atomic<bool> ReentrantHost::stop_returned{false};
std::atomic<int> ReentrantHost::blocks_after_stop{0};
std::atomic<int64_t> ReentrantHost::stop_ns{0};

class AnyThread : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ReentrantHost::reset();
  }
};

// A real host tunes from two threads that are not its UI thread while the
// stream runs; the tuner's register writes must not interleave.
TEST_F(AnyThread, TwoThreadsTuningKeepTheirDriverCallsApart) {
  streamContinuously(std::chrono::microseconds(200));
  initAndOpen();
  ASSERT_EQ(StartHW64(kTunedHz), kPairsPerDefaultBlock);
  fake::setControlCallTime(kControlCallTime);
  together(2, [](int thread) {
    for (int i = 0; i < 100; ++i) {
      // Every fourth frequency is one the R820T cannot lock, so the lock
      // label changes too.
      const int64_t hz = i % 4 == 3 ? int64_t{2000000000} : 88000000 + thread * 1000000 + i * 1000;
      SetHWLO64(hz);
      GetHWLO64();
      SetAttenuator(i % 10);
      GetHWSR();
    }
  });
  fake::setControlCallTime(std::chrono::microseconds(0));
  StopHW();
  EXPECT_EQ(fake::controlCallOverlapCount(), 0u)
      << ::testing::PrintToString(fake::controlCallOverlaps());
  EXPECT_EQ(StartHW64(kTunedHz), kPairsPerDefaultBlock) << "the plug-in still streams after it";
}

// Of two StartHW at once exactly one starts the stream; two StopHW at once
// both return once it has ended, and nothing is left of it.
TEST_F(AnyThread, ConcurrentStartsStartOneStreamAndConcurrentStopsBothEndIt) {
  streamContinuously(std::chrono::microseconds(500));
  initAndOpen();
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    std::array<int, 2> answers{};
    {
      HangGuard guard("two StartHW at once");
      together(2, [&](int thread) { answers[thread] = StartHW64(kTunedHz); });
    }
    const int started =
        (answers[0] == kPairsPerDefaultBlock) + (answers[1] == kPairsPerDefaultBlock);
    const int refused = (answers[0] == -1) + (answers[1] == -1);
    ASSERT_EQ(started, 1) << answers[0] << ", " << answers[1];
    ASSERT_EQ(refused, 1);
    ASSERT_TRUE(fake::waitUntilRunning(kPromptly));
    {
      HangGuard guard("two StopHW at once");
      together(2, [](int) { StopHW(); });
    }
    ASSERT_EQ(fake::loopStats().loops_active, 0u) << "a read loop outlived both StopHW";
  }
  EXPECT_EQ(fake::loopStats().loops_started, 30u) << "one stream per round";
}

// The host's data callback reads every setting and the sample-rate index on
// every block while the host's thread stops and starts the stream.
TEST_F(AnyThread, CallbackReadsTheSettingsWhileTheHostStopsAndStarts) {
  streamContinuously(std::chrono::microseconds(300));
  ExtIoSetSetting(5, "2");  // 4 KiB blocks: many per round
  initAndOpen();
  SetCallback(&ReentrantHost::readingSettings);
  for (int round = 0; round < 30; ++round) {
    ASSERT_GT(StartHW64(kTunedHz), 0);
    // The user works the panel meanwhile.
    panel().userClick(IDC_RTL_AGC_BOX);
    panel().userSelect(IDC_IF_MODE_LIST, round % 3);
    const int seen = ReentrantHost::blocks;
    waitUntil([seen] { return ReentrantHost::blocks >= seen + 2; });
    HangGuard guard("StopHW while the callback reads the settings");
    StopHW();
  }
  EXPECT_GT(ReentrantHost::blocks, 60);
  EXPECT_EQ(ReentrantHost::wrong_reads, 0);
}

// A thread that is not the panel's reads what the user sees there, and its
// changes reach the panel when the panel's thread next dispatches messages;
// until then it reads its own changes back.
TEST_F(AnyThread, AnotherThreadReadsWhatTheUserSeesAndItsChangesReachThePanel) {
  initAndOpen();
  panel().userClick(IDC_RTL_AGC_BOX);
  panel().userSelect(IDC_IF_MODE_LIST, 2);
  struct Seen {
    std::string rtl_agc, if_mode;
    int rate_row = -1;
    int64_t tuned = 0;
  } seen;
  std::thread([&seen] {
    char name[1024];
    char value[1024];
    ExtIoGetSetting(2, name, value);
    seen.rtl_agc = value;
    ExtIoGetSetting(10, name, value);
    seen.if_mode = value;
    ExtIoSetSrate(5);
    seen.rate_row = ExtIoGetActualSrateIdx();
    fake::scriptResult("rtlsdr_set_center_freq", -1);
    seen.tuned = SetHWLO64(105000000);
  }).join();
  EXPECT_EQ(seen.rtl_agc, "1");
  EXPECT_EQ(seen.if_mode, "2");
  EXPECT_EQ(seen.rate_row, 5);
  EXPECT_EQ(seen.tuned, -1);

  EXPECT_EQ(panel().selectedRow(IDC_SAMPLE_RATE_LIST), 3) << "posted, not yet dispatched";
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
  panel().dispatchMessages();
  EXPECT_EQ(panel().selectedRow(IDC_SAMPLE_RATE_LIST), 5);
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL NOT LOCKED");
}

// A host that registers its callback again while the stream runs: each
// block goes to the one or the other, and the sanitizers see no race.
TEST_F(AnyThread, SetCallbackWhileStreaming) {
  streamContinuously(std::chrono::microseconds(50));
  ExtIoSetSetting(5, "0");  // 1 KiB blocks
  initAndOpen();
  SetCallback(&ReentrantHost::readingSettings);
  ASSERT_GT(StartHW64(kTunedHz), 0);
  together(2, [](int thread) {
    for (int i = 0; i < 2000; ++i) {
      SetCallback(thread == 0 ? &ReentrantHost::readingSettings : &ReentrantHost::stoppingInside);
    }
  });
  SetCallback(&ReentrantHost::readingSettings);
  const int seen = ReentrantHost::blocks;
  waitUntil([seen] { return ReentrantHost::blocks >= seen + 2; });
  EXPECT_GE(ReentrantHost::blocks, seen + 2);
  StopHW();
}

// A host that stops from inside its data callback: the StopHW there returns
// at once, no block comes after that callback, and the host's own StopHW
// afterwards ends the stream so that StartHW streams again.
TEST_F(AnyThread, StopHWInsideTheCallbackStopsAfterThatBlock) {
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = std::chrono::microseconds(300);
  loop.blocks_after_cancel = 3;  // the driver still completes transfers in flight
  fake::setReadLoop(loop);
  initAndOpen();
  SetCallback(&ReentrantHost::stoppingInside);
  ReentrantHost::stop_on_block = 3;
  ASSERT_EQ(StartHW64(kTunedHz), kPairsPerDefaultBlock);
  {
    HangGuard guard("StopHW inside the data callback");
    while (!ReentrantHost::stop_returned) std::this_thread::yield();
  }
  EXPECT_LT(ReentrantHost::stop_ns, std::chrono::nanoseconds(std::chrono::seconds(1)).count());
  EXPECT_TRUE(fake::waitUntilNoLoop(kPromptly)) << "the read loop did not end";
  EXPECT_EQ(StartHW64(kTunedHz), -1) << "the stream is still held until the host's StopHW";
  {
    HangGuard guard("the host's StopHW after the callback's");
    StopHW();
  }
  EXPECT_EQ(ReentrantHost::blocks_after_stop, 0);

  ReentrantHost::reset();
  ASSERT_EQ(StartHW64(kTunedHz), kPairsPerDefaultBlock);
  waitUntil([] { return ReentrantHost::blocks >= 5; });
  EXPECT_GE(ReentrantHost::blocks, 5) << "no stream after the restart";
  HangGuard guard("StopHW after the restart");
  StopHW();
}

}  // namespace
