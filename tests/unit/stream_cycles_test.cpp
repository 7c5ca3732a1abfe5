// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Starting and stopping the stream, over and over and at awkward moments: a
// StopHW that comes while the driver's read loop is still starting (the
// driver forgets a cancel that early), one that comes after the loop has
// ended by itself, and a thousand start/stop cycles in both sample formats,
// stopped at once, before the loop begins or after blocks have flowed. After
// each: no worker, no read loop, no conversion buffer, and every block the
// driver handed out reached the host once, in order, before StopHW returned.
// Leaves the other faults of the road (bad deliveries, slow hosts, failing
// resets and allocations) to their own tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "plugin_fixture.h"
#include "stream/streaming.h"
#include "white_box.h"

namespace {

using testing_support::kPromptly;
using testing_support::PluginFixture;

constexpr int64_t kTunedHz = 100000000;
constexpr int kHostAcceptsU8Samples = 7;

// Waits until the worker is inside the driver's read call, in its late start.
// It yields rather than sleeps: the late start may last only a millisecond.
bool waitUntilInsideReadCall() {
  return testing_support::waitUntil([] { return fake::loopStats().loops_active != 0; }, kPromptly,
                                    testing_support::Poll::kSpin);
}

// The host side of the cycles: block numbers as they arrive, and any block
// that arrives while no stream is held.
struct NumberedHost {
  static std::mutex mutex;
  static std::vector<uint32_t> numbers;
  static std::atomic<bool> stopped;
  static std::atomic<int> after_stop;

  static void callback(int32_t count, int32_t, float, void* data) {
    if (count < 0 || !data) return;
    if (stopped) ++after_stop;
    uint32_t number = 0;
    if (white_box::u8Mode()) {
      number = fake::blockNumber(static_cast<const unsigned char*>(data));
    } else {
      // Undo the conversion of the four number bytes.
      const auto* samples = static_cast<const int16_t*>(data);
      for (int i = 0; i < 4; ++i) number |= static_cast<uint32_t>(samples[i] + 128) << (8 * i);
    }
    std::lock_guard<std::mutex> lock(mutex);
    numbers.push_back(number);
  }
  static std::vector<uint32_t> take() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::move(numbers);
  }
};
std::mutex NumberedHost::mutex;
std::vector<uint32_t> NumberedHost::numbers;
std::atomic<bool> NumberedHost::stopped{true};
std::atomic<int> NumberedHost::after_stop{0};

std::atomic<int> g_sample_allocations{0};
int16_t* countedSamples(std::size_t samples) {
  ++g_sample_allocations;
  return new int16_t[samples];
}

class StreamCycles : public PluginFixture {
 protected:
  void TearDown() override {
    PluginFixture::TearDown();
    stream::setSampleAllocator(nullptr);
  }

  // A fresh plug-in on a fresh fake, opened in the given sample format with
  // 1 KiB blocks, reporting to NumberedHost.
  void freshOpen(bool u8_mode) {
    CloseHW();
    fake::reset();
    extio::resetPlugin();
    SetCallback(NumberedHost::callback);
    NumberedHost::take();
    NumberedHost::stopped = true;
    NumberedHost::after_stop = 0;
    if (u8_mode) ExtIoSDRInfo(kHostAcceptsU8Samples, 0, nullptr);
    storeSetting(kBufferSize, 0);
    initAndOpen();
  }

  static void setLoop(std::chrono::milliseconds late_start) {
    fake::ReadLoopScript loop;
    loop.end = fake::LoopEnd::kContinuous;
    loop.continuous_pause = std::chrono::microseconds(50);
    loop.late_start = late_start;
    fake::setReadLoop(loop);
  }
};

// The driver ignores a cancel that comes before its loop runs. StopHW,
// arriving while the loop is still starting, must keep at it until the
// worker has ended, and the next stream must be unaffected.
TEST_F(StreamCycles, StopWhileTheReadLoopIsStillStartingEndsTheWorker) {
  freshOpen(false);
  setLoop(std::chrono::milliseconds(150));  // ample time for the first cancel to be early
  NumberedHost::stopped = false;
  ASSERT_GT(StartHW64(kTunedHz), 0);
  ASSERT_TRUE(waitUntilInsideReadCall());
  StopHW();  // the fake aborts the run if its loop is never cancelled
  NumberedHost::stopped = true;

  EXPECT_FALSE(white_box::streamHeld());
  EXPECT_EQ(fake::loopStats().loops_active, 0u);
  EXPECT_EQ(white_box::conversionBuffer(), nullptr);
  const std::vector<fake::Call> cancels = fake::calls("rtlsdr_cancel_async");
  ASSERT_GE(cancels.size(), 2u);
  EXPECT_EQ(cancels.front().result, -2) << "the first cancel should have come too early";
  EXPECT_EQ(cancels.back().result, 0) << "no cancel reached the running loop";
  EXPECT_EQ(fake::loopStats().loops_started, 1u);

  setLoop(std::chrono::milliseconds(0));
  const uint64_t before = fake::loopStats().callbacks;
  NumberedHost::take();
  NumberedHost::stopped = false;
  ASSERT_GT(StartHW64(kTunedHz), 0);
  ASSERT_TRUE(fake::waitForCallbacks(before + 3, kPromptly)) << "the next stream does not flow";
  StopHW();
  NumberedHost::stopped = true;
  EXPECT_GE(NumberedHost::take().size(), 3u);
  EXPECT_EQ(NumberedHost::after_stop.load(), 0);
}

// When the dongle was lost (its loops end by itself and the resumes are
// spent) the stream stays held while the worker looks for the dongle:
// StartHW refuses without touching the driver, and StopHW only cancels
// (when a handle is open) and collects the threads.
TEST_F(StreamCycles, AfterTheLossStopOnlyEndsTheSearch) {
  freshOpen(false);
  setLoop(std::chrono::milliseconds(0));
  NumberedHost::stopped = false;
  ASSERT_GT(StartHW64(kTunedHz), 0);
  ASSERT_TRUE(fake::waitForCallbacks(3, kPromptly));
  fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
  fake::ReadLoopScript unplugged;
  unplugged.end = fake::LoopEnd::kDeviceLost;
  fake::setReadLoop(unplugged);
  testing_support::waitUntil([&] {
    panel().dispatchMessages();
    return panel().text(IDC_LOCK_LABEL) == "DEVICE LOST";
  });
  ASSERT_TRUE(fake::waitUntilNoLoop(kPromptly));
  const std::size_t received = NumberedHost::take().size();
  EXPECT_EQ(received, fake::loopStats().callbacks);

  // The search makes its own calls meanwhile, on the worker.
  const auto mine = [] {
    std::vector<std::string> texts;
    for (const fake::Call& call : fake::calls()) {
      if (call.thread == std::this_thread::get_id()) texts.push_back(call.text());
    }
    return texts;
  };
  fake::clearCalls();
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_EQ(mine(), std::vector<std::string>{}) << "a refused start reached the driver";
  StopHW();
  NumberedHost::stopped = true;
  for (const std::string& text : mine()) EXPECT_EQ(text, "rtlsdr_cancel_async(0)");
  EXPECT_FALSE(white_box::streamHeld());
  EXPECT_EQ(white_box::conversionBuffer(), nullptr);
  EXPECT_TRUE(NumberedHost::take().empty()) << "blocks after the loss";
}

struct CycleKind {
  const char* name;
  std::chrono::milliseconds late_start;
  uint64_t blocks_before_stop;
};

// Every 7th cycle stops while the loop is still starting, every 3rd waits
// for blocks first, the rest stop at once (often before the worker has
// reached the driver at all).
CycleKind cycleKind(int cycle) {
  if (cycle % 7 == 0) return {"stop during a late start", std::chrono::milliseconds(1), 0};
  if (cycle % 3 == 0) return {"stop after blocks", std::chrono::milliseconds(0), 3};
  return {"stop at once", std::chrono::milliseconds(0), 0};
}

TEST_F(StreamCycles, AThousandStartsAndStopsLoseNothingAndLeaveNothing) {
  constexpr int kCyclesPerFormat = 500;
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    freshOpen(u8_mode);
    stream::setSampleAllocator(countedSamples);
    g_sample_allocations = 0;
    for (int cycle = 0; cycle < kCyclesPerFormat; ++cycle) {
      const CycleKind kind = cycleKind(cycle);
      SCOPED_TRACE("cycle " + std::to_string(cycle) + ", " + kind.name);
      setLoop(kind.late_start);
      fake::clearCalls();
      const uint64_t first_number = fake::loopStats().callbacks;

      NumberedHost::stopped = false;
      ASSERT_EQ(StartHW64(kTunedHz), 512);
      if (kind.late_start.count() > 0) {
        ASSERT_TRUE(waitUntilInsideReadCall());
      }
      if (kind.blocks_before_stop > 0) {
        ASSERT_TRUE(fake::waitForCallbacks(first_number + kind.blocks_before_stop, kPromptly));
      }
      StopHW();
      NumberedHost::stopped = true;

      ASSERT_FALSE(white_box::streamHeld());
      ASSERT_EQ(fake::loopStats().loops_active, 0u) << "the read loop outlived StopHW";
      ASSERT_EQ(white_box::conversionBuffer(), nullptr);

      // Blocks are numbered by the fake across all loops: this cycle's are
      // exactly the ones from first_number on, each once and in order.
      const uint64_t end_number = fake::loopStats().callbacks;
      const std::vector<uint32_t> numbers = NumberedHost::take();
      ASSERT_EQ(numbers.size(), end_number - first_number) << "blocks lost or doubled";
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_EQ(numbers[i], first_number + i) << "block " << i << " out of order";
      }
    }
    EXPECT_EQ(NumberedHost::after_stop.load(), 0) << "blocks arrived after StopHW returned";
    EXPECT_EQ(fake::openHandles(), 1u);
    EXPECT_EQ(fake::loopStats().loops_active, 0u);
    // One conversion buffer per 16-bit start, each given back by its StopHW
    // (checked above); none at all for 8-bit.
    EXPECT_EQ(g_sample_allocations.load(), u8_mode ? 0 : kCyclesPerFormat);
    stream::setSampleAllocator(nullptr);
  }
}

}  // namespace
