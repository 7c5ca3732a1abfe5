// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The stream on the real platform, seen from the host's callback: the pairs
// StartHW announces and the count of each block for 1, 64 and 256 KiB, the
// sample values in both formats, the worker thread and its priority as the
// callback itself sees them, which deliveries never reach the host, the
// starts StartHW refuses (no device, a failed reset, a stream already held),
// the two lists it locks, a StopHW that comes while the driver's loop is
// still starting, a dongle lost for a moment, for good or stalling
// mid-stream, a StopHW while the plug-in reopens, a lost dongle found again
// while the host does not stop, fifty unplugs with the process's memory
// watched, and two hundred start/stop cycles with every numbered block
// accounted for.
//
// Left to the native suite: the failing allocation (it needs the plug-in's
// allocator seam), leaks, and the conversion of every byte value at every
// alignment.
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

constexpr long kTunedHz = 100000000;
constexpr int kHostAcceptsU8Samples = 7;
constexpr int kBufferSizeSetting = 5;

// The driver's byte behind a sample the host was handed.
uint32_t driverByte(int sample, bool sixteen_bit) {
  return static_cast<uint32_t>(sixteen_bit ? sample + 128 : sample);
}

// The host's side of the stream, with what only the callback can see: the
// thread it runs on and that thread's priority, the block's number and, when
// asked for, its samples. Notifications go on to HostLog.
struct ReceivedBlock {
  int32_t count = 0;
  DWORD thread_id = 0;
  int priority = THREAD_PRIORITY_ERROR_RETURN;
  bool after_start_returned = false;
  uint32_t number = 0;
  std::vector<int> samples;  // as the host reads them: int16 or uint8
};

class StreamHost {
 public:
  static void __cdecl callback(int32_t count, int32_t status, float iq_offset, void* data) {
    HostLog::callback(count, status, iq_offset, data);
    if (count < 0) {
      // Some hosts stop right inside the plug-in's stop request.
      if (status == 108 && stop_on_request_) stop_on_request_();
      return;
    }
    ReceivedBlock block;
    block.count = count;
    block.thread_id = GetCurrentThreadId();
    block.priority = GetThreadPriority(GetCurrentThread());
    block.after_start_returned = start_returned_;
    if (stopped_) ++after_stop_;
    const bool sixteen_bit = sixteen_bit_;
    if (data && count >= 4) {
      for (int i = 0; i < 4; ++i) {
        block.number |= driverByte(sampleAt(data, i, sixteen_bit), sixteen_bit) << (8 * i);
      }
    }
    if (data && keep_samples_) {
      block.samples.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) block.samples.push_back(sampleAt(data, i, sixteen_bit));
    }
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.push_back(std::move(block));
  }

  // The sample format the host reads blocks in, and whether to keep them.
  static void expect(bool sixteen_bit, bool keep_samples) {
    sixteen_bit_ = sixteen_bit;
    keep_samples_ = keep_samples;
  }
  static void started() { start_returned_ = true; }
  static void stopping() { start_returned_ = false; }
  // Blocks that come once StopHW has returned are counted as strays.
  static void stopped(bool is_stopped) { stopped_ = is_stopped; }
  static int strays() { return after_stop_; }
  static void stopOnRequest(void(HOST_EXTIO_API* stop)()) { stop_on_request_ = stop; }

  static std::vector<ReceivedBlock> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<ReceivedBlock> taken;
    taken.swap(blocks_);
    return taken;
  }
  static std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
  }
  static void reset() {
    take();
    expect(true, false);
    start_returned_ = false;
    stopped_ = true;
    after_stop_ = 0;
    stop_on_request_ = nullptr;
  }

 private:
  // Sample i as the host reads it.
  static int sampleAt(const void* data, int i, bool sixteen_bit) {
    if (!sixteen_bit) return static_cast<const uint8_t*>(data)[i];
    return static_cast<const int16_t*>(data)[i];
  }

  static std::mutex mutex_;
  static std::vector<ReceivedBlock> blocks_;
  static std::atomic<bool> sixteen_bit_;
  static std::atomic<bool> keep_samples_;
  static std::atomic<bool> start_returned_;
  static std::atomic<bool> stopped_;
  static std::atomic<int> after_stop_;
  static std::atomic<void(HOST_EXTIO_API*)()> stop_on_request_;
};
std::mutex StreamHost::mutex_;
std::vector<ReceivedBlock> StreamHost::blocks_;
std::atomic<bool> StreamHost::sixteen_bit_{true};
std::atomic<bool> StreamHost::keep_samples_{false};
std::atomic<bool> StreamHost::start_returned_{false};
std::atomic<bool> StreamHost::stopped_{true};
std::atomic<int> StreamHost::after_stop_{0};
std::atomic<void(HOST_EXTIO_API*)()> StreamHost::stop_on_request_{nullptr};

void streamContinuously(std::chrono::milliseconds late_start = std::chrono::milliseconds(0)) {
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = std::chrono::microseconds(200);
  loop.late_start = late_start;
  fake::setReadLoop(loop);
}

// 0, 128, 255, 0, ... shifted by `phase`, over one delivery.
fake::Delivery namedPoints(std::size_t length, std::size_t phase) {
  const unsigned char points[] = {0, 128, 255};
  fake::Delivery delivery = fake::Delivery::filled(length, 0);
  for (std::size_t i = 0; i < length; ++i) delivery.bytes[i] = points[(i + phase) % 3];
  return delivery;
}

bool waitForHostBlocks(std::size_t count);

class StreamTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    StreamHost::reset();
    api().SetCallback(&StreamHost::callback);
  }

  // A freshly loaded plug-in, in the sample format the host takes and with
  // the stored block-size row, opened; its panel.
  PanelWindow openFresh(bool u8_mode, int buffer_row) {
    api().CloseHW();
    plugin_.unload();
    EXPECT_TRUE(plugin_.load());
    api().SetCallback(&StreamHost::callback);
    if (u8_mode) api().ExtIoSDRInfo(kHostAcceptsU8Samples, 0, nullptr);
    StreamHost::reset();
    StreamHost::expect(!u8_mode, false);
    storeSetting(kBufferSizeSetting, std::to_string(buffer_row));
    return initAndOpen();
  }

  // A fresh 16-bit stream of 64 KiB blocks that has delivered a few, with
  // the host's log emptied after.
  bool streamAFewBlocks() {
    streamContinuously();
    if (!openFresh(false, 6)) return false;
    const bool streaming = start() == 32768 && waitForHostBlocks(5);
    HostLog::clear();
    return streaming;
  }

  int start() {
    StreamHost::stopped(false);
    const int pairs = api().StartHW(kTunedHz);
    StreamHost::started();
    return pairs;
  }
  void stop() {
    StreamHost::stopping();
    api().StopHW();
    StreamHost::stopped(true);
  }
};

bool waitForHostBlocks(std::size_t count) {
  return waitUntil([count] { return StreamHost::count() >= count; });
}

// The worker has called the driver's read loop and waits in its late start.
// It spins rather than sleeps: the late start may last only a few milliseconds.
bool waitUntilInsideTheDriver() {
  return waitUntil([] { return fake::loopStats().loops_active != 0; }, kPromptly,
                   testing_support::Poll::kSpin);
}

void expectConsecutive(const std::vector<ReceivedBlock>& blocks, uint64_t first_number) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i].number, first_number + i)
        << "block " << i << " lost, doubled or out of order";
  }
}

TEST_F(StreamTest, BlocksOfEachSizeComeWholeOnTheTimeCriticalWorker) {
  struct Case {
    int row;  // of the block-size list
    int32_t block_bytes;
  };
  streamContinuously();
  PanelWindow panel = openFresh(false, 0);  // 1 KiB from the stored setting
  ASSERT_TRUE(panel);
  for (const Case& c : {Case{0, 1024}, Case{6, 65536}, Case{8, 262144}}) {
    SCOPED_TRACE(std::to_string(c.block_bytes) + " bytes");
    if (panel.selectedRow(IDC_BUFFER_SIZE_LIST) != c.row) {
      panel.selectRow(IDC_BUFFER_SIZE_LIST, c.row);
    }
    fake::clearCalls();
    StreamHost::take();
    const uint64_t first_number = fake::loopStats().callbacks;

    EXPECT_EQ(start(), c.block_bytes / 2);
    ASSERT_TRUE(waitForHostBlocks(3));
    stop();

    const std::vector<fake::Call> loops = fake::calls("rtlsdr_read_async");
    ASSERT_EQ(loops.size(), 1u);
    // handle, callback and context present, 15 transfers, B bytes each
    EXPECT_EQ(loops[0].args, (std::vector<int64_t>{0, 1, 1, 15, c.block_bytes}));
    const std::vector<ReceivedBlock> blocks = StreamHost::take();
    ASSERT_GE(blocks.size(), 3u);
    const DWORD worker = blocks[0].thread_id;
    EXPECT_NE(worker, GetCurrentThreadId()) << "blocks came on the host's thread";
    bool priority_seen = false;
    for (const ReceivedBlock& block : blocks) {
      EXPECT_EQ(block.count, c.block_bytes);
      EXPECT_EQ(block.thread_id, worker) << "blocks of one stream came on different threads";
      // The worker is raised right after it starts; a block may come
      // before StartHW has raised it, none after StartHW returned.
      if (block.after_start_returned) {
        EXPECT_EQ(block.priority, THREAD_PRIORITY_TIME_CRITICAL);
        priority_seen = true;
      }
    }
    EXPECT_TRUE(priority_seen) << "no block came after StartHW returned";
    expectConsecutive(blocks, first_number);
  }
  EXPECT_EQ(StreamHost::strays(), 0) << "blocks came after StopHW returned";
}

TEST_F(StreamTest, SamplesArriveConvertedOrUnchangedAndOnlyWholeBlocksPass) {
  constexpr std::size_t kBlockBytes = 1024;
  struct Case {
    const char* name;
    bool u8_mode;
    std::vector<int> first_block;  // its first samples; the three repeat
    std::vector<int> second_block;
  };
  const Case cases[] = {
      {"16-bit", false, {-128, 0, 127}, {127, -128, 0}},
      {"8-bit", true, {0, 128, 255}, {255, 0, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(openFresh(c.u8_mode, 0));
    StreamHost::expect(!c.u8_mode, true);
    const uint64_t before = fake::loopStats().callbacks;
    fake::queueDelivery(namedPoints(kBlockBytes, 0));
    fake::queueDelivery(fake::Delivery::filled(kBlockBytes / 2, 7));  // short
    fake::queueDelivery(fake::Delivery{});                            // empty
    fake::Delivery no_data = fake::Delivery::filled(kBlockBytes, 7);
    no_data.null_pointer = true;
    fake::queueDelivery(std::move(no_data));
    fake::queueDelivery(fake::Delivery::filled(2 * kBlockBytes, 7));  // longer than B
    fake::queueDelivery(namedPoints(kBlockBytes, 2));

    EXPECT_EQ(start(), static_cast<int>(kBlockBytes / 2));
    ASSERT_TRUE(fake::waitForCallbacks(before + 6, kPromptly));
    stop();

    const std::vector<ReceivedBlock> blocks = StreamHost::take();
    ASSERT_EQ(blocks.size(), 2u) << "only the two whole blocks may reach the host";
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::vector<int>& pattern = b == 0 ? c.first_block : c.second_block;
      EXPECT_EQ(blocks[b].count, static_cast<int32_t>(kBlockBytes));
      ASSERT_EQ(blocks[b].samples.size(), kBlockBytes);
      for (std::size_t i = 0; i < kBlockBytes; ++i) {
        if (blocks[b].samples[i] != pattern[i % 3]) {
          ADD_FAILURE() << "block " << b << ", sample " << i << " is " << blocks[b].samples[i]
                        << ", expected " << pattern[i % 3];
          break;
        }
      }
    }
  }
}

TEST_F(StreamTest, StartRefusesWithoutADeviceOrTwiceAndLocksTheListsUntilStop) {
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  ASSERT_TRUE(api().InitHW(name, model, &type));
  EXPECT_EQ(api().StartHW(kTunedHz), -1) << "no device open yet";
  EXPECT_EQ(api().StartHW64(kTunedHz), -1);
  ASSERT_TRUE(openHW());
  api().CloseHW();
  EXPECT_EQ(api().StartHW(kTunedHz), -1) << "the device was closed";
  EXPECT_EQ(fake::loopStats().loops_started, 0u);

  streamContinuously();
  ASSERT_TRUE(openHW());
  pumpMessages();
  const PanelWindow panel = PanelWindow::find();
  ASSERT_TRUE(panel);
  api().StopHW();  // idle: the lists only stay unlocked
  EXPECT_TRUE(panel.isEnabled(IDC_BUFFER_SIZE_LIST));
  EXPECT_TRUE(panel.isEnabled(IDC_DEVICE_LIST));
  fake::scriptResult("rtlsdr_reset_buffer", -1);
  EXPECT_EQ(api().StartHW(kTunedHz), -1) << "the dongle's buffer could not be reset";
  EXPECT_TRUE(panel.isEnabled(IDC_DEVICE_LIST));
  EXPECT_EQ(fake::loopStats().loops_started, 0u);
  fake::clearCalls();

  EXPECT_EQ(start(), 32768);
  EXPECT_FALSE(panel.isEnabled(IDC_BUFFER_SIZE_LIST));
  EXPECT_FALSE(panel.isEnabled(IDC_DEVICE_LIST));
  EXPECT_TRUE(panel.isEnabled(IDC_SAMPLE_RATE_LIST)) << "only the two lists are locked";
  ASSERT_TRUE(waitForHostBlocks(2));

  EXPECT_EQ(api().StartHW(kTunedHz), -1);
  EXPECT_EQ(api().StartHW64(kTunedHz), -1);
  const std::size_t seen = StreamHost::count();
  ASSERT_TRUE(waitForHostBlocks(seen + 3)) << "the refused start stalled the stream";
  EXPECT_EQ(fake::callCount("rtlsdr_read_async"), 1u);
  EXPECT_EQ(fake::callCount("rtlsdr_reset_buffer"), 1u);
  EXPECT_EQ(fake::callCount("rtlsdr_cancel_async"), 0u);
  EXPECT_FALSE(panel.isEnabled(IDC_DEVICE_LIST));

  stop();
  EXPECT_TRUE(panel.isEnabled(IDC_BUFFER_SIZE_LIST));
  EXPECT_TRUE(panel.isEnabled(IDC_DEVICE_LIST));
  EXPECT_EQ(fake::loopStats().loops_active, 0u);
  EXPECT_EQ(StreamHost::strays(), 0);
}

// The driver forgets a cancel that comes before its loop runs; StopHW must
// still end the worker, and the next stream must flow.
TEST_F(StreamTest, StopRightAfterStartWithALateLoopEndsTheWorker) {
  ASSERT_TRUE(openFresh(false, 0));
  struct Case {
    const char* name;
    bool wait_inside_the_driver;
  };
  for (const Case& c : {Case{"stop before the worker reaches the driver", false},
                        Case{"stop while the driver's loop is starting", true}}) {
    SCOPED_TRACE(c.name);
    streamContinuously(std::chrono::milliseconds(200));
    fake::clearCalls();
    ASSERT_EQ(start(), 512);
    if (c.wait_inside_the_driver) {
      ASSERT_TRUE(waitUntilInsideTheDriver());
    }
    stop();  // a hang here ends the run by the scenario's time limit
    EXPECT_EQ(fake::loopStats().loops_active, 0u) << "the read loop outlived StopHW";
    if (c.wait_inside_the_driver) {
      const std::vector<fake::Call> cancels = fake::calls("rtlsdr_cancel_async");
      ASSERT_GE(cancels.size(), 2u);
      EXPECT_EQ(cancels.front().result, -2) << "the first cancel should have come too early";
      EXPECT_EQ(cancels.back().result, 0) << "no cancel reached the running loop";
    }

    streamContinuously();
    StreamHost::take();
    const uint64_t first_number = fake::loopStats().callbacks;
    ASSERT_EQ(start(), 512);
    ASSERT_TRUE(waitForHostBlocks(3)) << "the next stream does not flow";
    stop();
    expectConsecutive(StreamHost::take(), first_number);
  }
  EXPECT_EQ(StreamHost::strays(), 0);
}

int stopRequests() {
  const std::vector<int32_t> codes = HostLog::notifications();
  return static_cast<int>(std::count(codes.begin(), codes.end(), 108));
}

bool waitForStopRequest() {
  return waitUntil([] { return stopRequests() != 0; });
}

void unplug() {
  fake::ReadLoopScript unplugged;
  unplugged.end = fake::LoopEnd::kDeviceLost;
  fake::setReadLoop(unplugged);
}

// The stall limit of 64 KiB blocks at 2.4 MS/s, and the time allowed to
// tell the host after it.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);
constexpr auto kToldWithin = kStallLimit + std::chrono::milliseconds(500);

// Lost for a moment (the first reopen fails, the next works): the plug-in
// reopens the dongle and streams on; the host sees a gap and hears nothing.
TEST_F(StreamTest, AHiccupIsMendedAndTheHostHearsNothing) {
  ASSERT_TRUE(streamAFewBlocks());
  const PanelWindow panel = PanelWindow::find();
  fake::scriptResult("rtlsdr_open", -1);
  unplug();
  waitUntil([] { return fake::callCount("rtlsdr_open") != 0; });
  streamContinuously();
  const std::size_t before = StreamHost::count();
  ASSERT_TRUE(waitForHostBlocks(before + 5)) << "the stream did not resume";
  stop();
  pumpMessages();
  EXPECT_TRUE(HostLog::notifications().empty());
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(StreamHost::count(), fake::loopStats().callbacks) << "a delivered block was lost";
  EXPECT_EQ(StreamHost::strays(), 0);
}

// Lost for good: the reopens fail for the stall limit, the host hears 108
// once and the label shows the loss once the panel's thread dispatches. The
// stream is held until StopHW; StartHW without the dongle answers -1 with
// the open error; once it is back StartHW reopens it and streams.
TEST_F(StreamTest, ALostDongleIsToldOnceShownAndRecoveredByStartHw) {
  ASSERT_TRUE(streamAFewBlocks());
  const PanelWindow panel = PanelWindow::find();
  fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
  const auto lost_at = std::chrono::steady_clock::now();
  unplug();
  ASSERT_TRUE(waitForStopRequest());
  EXPECT_LE(std::chrono::steady_clock::now() - lost_at, kToldWithin);
  const std::size_t at_loss = StreamHost::count();
  EXPECT_EQ(at_loss, fake::loopStats().callbacks) << "a delivered block was lost";
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "DEVICE LOST");

  EXPECT_EQ(api().StartHW64(kTunedHz), -1);
  EXPECT_FALSE(panel.isEnabled(IDC_DEVICE_LIST));
  stop();
  EXPECT_EQ(start(), -1);
  EXPECT_EQ(messageBoxTexts(), std::vector<std::string>{"Couldn't open device!"});
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "DEVICE LOST");

  fake::clearScriptedResult("rtlsdr_open");
  streamContinuously();
  ASSERT_EQ(start(), 32768);
  ASSERT_TRUE(waitForHostBlocks(at_loss + 3)) << "no data after the recovery";
  stop();
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{108, 100}));
  EXPECT_EQ(StreamHost::strays(), 0);
}

// Transfers stop completing while the loop runs on: the host hears 108 at
// the stall limit, on the plug-in's watchdog, and stops from inside that
// call; its own StopHW afterwards completes, and a start streams again.
TEST_F(StreamTest, AStallIsToldAtTheLimitAndTheHostStopsFromInsideTheRequest) {
  const PanelWindow panel = openFresh(false, 6);
  ASSERT_TRUE(panel);
  for (int i = 0; i < 5; ++i) fake::queueDelivery(fake::Delivery::filled(65536, 128));
  StreamHost::stopOnRequest(api().StopHW);
  ASSERT_EQ(start(), 32768);
  ASSERT_TRUE(waitForHostBlocks(5));
  const auto last_block = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitForStopRequest());
  const auto silence = std::chrono::steady_clock::now() - last_block;
  EXPECT_GE(silence, kStallLimit - std::chrono::milliseconds(100)) << "told too soon";
  EXPECT_LE(silence, kToldWithin);
  ASSERT_TRUE(fake::waitUntilNoLoop(kPromptly)) << "the stop from inside did not end the loop";
  StreamHost::stopOnRequest(nullptr);
  stop();
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "DEVICE LOST");
  EXPECT_EQ(stopRequests(), 1);

  streamContinuously();
  ASSERT_EQ(start(), 32768);
  ASSERT_TRUE(waitForHostBlocks(8));
  stop();
  EXPECT_EQ(StreamHost::strays(), 0);
}

// StopHW while the plug-in still tries to reopen an unplugged dongle, three
// times over: each time the dongle is left lost, so the next StartHW reopens
// it once it is back and streams, with no box and no dead end.
TEST_F(StreamTest, StopHwDuringTheReopensLeavesAStartThatWorks) {
  ASSERT_TRUE(streamAFewBlocks());
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    const std::size_t opens = fake::callCount("rtlsdr_open");
    fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
    unplug();
    ASSERT_TRUE(waitUntil([&] { return fake::callCount("rtlsdr_open") >= opens + 2; }))
        << "no reopen attempts";
    stop();
    fake::clearScriptedResult("rtlsdr_open");
    streamContinuously();
    const std::size_t before = StreamHost::count();
    ASSERT_EQ(start(), 32768);
    ASSERT_TRUE(waitForHostBlocks(before + 5)) << "no data after the start";
    pumpMessages();
  }
  stop();
  EXPECT_EQ(StreamHost::strays(), 0);
}

// A host that ignores 108 never stops: the plug-in looks for the dongle, and
// once it is back the stream goes on and the panel shows the lock again.
// StopHW ends a search at once, and so does CloseHW.
TEST_F(StreamTest, ALostDongleIsFoundAgainWhileTheHostDoesNotStop) {
  ASSERT_TRUE(streamAFewBlocks());
  const PanelWindow panel = PanelWindow::find();
  fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
  unplug();
  ASSERT_TRUE(waitForStopRequest());
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "DEVICE LOST");
  fake::clearScriptedResult("rtlsdr_open");
  streamContinuously();
  const std::size_t at_loss = StreamHost::count();
  ASSERT_TRUE(waitForHostBlocks(at_loss + 5)) << "not found again";
  EXPECT_TRUE(waitUntil([&] {
    pumpMessages();
    return panel.text(IDC_LOCK_LABEL) == "PLL LOCKED";
  }));
  EXPECT_EQ(stopRequests(), 1);

  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "CloseHW" : "StopHW");
    const int told = stopRequests();
    if (close) {
      streamContinuously();
      ASSERT_EQ(start(), 32768);
    }
    fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
    unplug();
    ASSERT_TRUE(waitUntil([&] { return stopRequests() > told; }));
    const auto begin = std::chrono::steady_clock::now();
    if (close) {
      api().CloseHW();
    } else {
      stop();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, kPromptly);
    fake::clearScriptedResult("rtlsdr_open");
  }
  EXPECT_EQ(StreamHost::strays(), 0);
}

// The process's commit charge: its private bytes (wine reports them here and
// leaves PrivateUsage at 0).
std::size_t privateBytes() {
  PROCESS_MEMORY_COUNTERS counters = {};
  counters.cb = sizeof counters;
  K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.PagefileUsage;
}

// Fifty unplugs, each told once: the dongle keeps dropping out right after
// every reopen (three resumes, then 108 at once), or every tenth time stays
// away until the stall limit, when StartHW first answers -1 with the open
// error. Every other cycle the host stops from inside the request. Each
// recovery streams, no delivered block goes missing, and the process does
// not grow: a leaked worker or conversion buffer per cycle would show.
TEST_F(StreamTest, FiftyUnplugsAreEachToldOnceAndRecoveredWithFlatMemory) {
  constexpr int kCycles = 50;
  constexpr std::size_t kMostGrowth = 1 << 20;
  ASSERT_TRUE(streamAFewBlocks());
  const PanelWindow panel = PanelWindow::find();
  std::size_t received = StreamHost::take().size();
  std::size_t warmed_up = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const bool away = cycle % 10 == 9;
    SCOPED_TRACE("cycle " + std::to_string(cycle) + (away ? ", away" : ", dropping out"));
    if (away) fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
    StreamHost::stopOnRequest(cycle % 2 ? api().StopHW : nullptr);
    unplug();
    ASSERT_TRUE(waitForStopRequest());
    StreamHost::stopOnRequest(nullptr);
    stop();
    received += StreamHost::take().size();
    ASSERT_EQ(received, fake::loopStats().callbacks) << "a delivered block was lost";
    pumpMessages();
    EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "DEVICE LOST");
    if (away) {
      EXPECT_EQ(start(), -1);
      EXPECT_EQ(messageBoxTexts(), std::vector<std::string>{"Couldn't open device!"});
      fake::clearScriptedResult("rtlsdr_open");
    }

    streamContinuously();
    ASSERT_EQ(start(), 32768);
    ASSERT_TRUE(waitForHostBlocks(3)) << "no data after the recovery";
    pumpMessages();
    EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL LOCKED");
    EXPECT_EQ(HostLog::notifications(), (std::vector<int32_t>{108, 100}));
    HostLog::clear();
    fake::clearCalls();  // the fake's call log would grow for ever
    if (cycle == 9) warmed_up = privateBytes();
  }
  stop();
  const std::size_t now = privateBytes();
  const std::size_t grown = now > warmed_up ? now - warmed_up : 0;
  std::printf("private bytes after 10 unplugs %zu KiB, grown by %zu KiB over the last 40\n",
              warmed_up >> 10, grown >> 10);
  EXPECT_LT(grown, kMostGrowth);
  EXPECT_EQ(StreamHost::strays(), 0);
}

// Every 7th cycle stops while the driver's loop is still starting, every
// 3rd after blocks have flowed, the rest at once (often before the worker
// has reached the driver at all).
TEST_F(StreamTest, TwoHundredStartsAndStopsLoseNoBlock) {
  constexpr int kCyclesPerFormat = 100;
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    ASSERT_TRUE(openFresh(u8_mode, 0));
    for (int cycle = 0; cycle < kCyclesPerFormat; ++cycle) {
      const bool late = cycle % 7 == 0;
      const bool after_blocks = !late && cycle % 3 == 0;
      SCOPED_TRACE("cycle " + std::to_string(cycle) +
                   (late           ? ", stop during a late start"
                    : after_blocks ? ", stop after blocks"
                                   : ", stop at once"));
      streamContinuously(std::chrono::milliseconds(late ? 5 : 0));
      const uint64_t first_number = fake::loopStats().callbacks;

      ASSERT_EQ(start(), 512);
      if (late) {
        ASSERT_TRUE(waitUntilInsideTheDriver());
      }
      if (after_blocks) {
        ASSERT_TRUE(fake::waitForCallbacks(first_number + 3, kPromptly));
      }
      stop();

      ASSERT_EQ(fake::loopStats().loops_active, 0u) << "the read loop outlived StopHW";
      // The fake numbers its blocks across all loops: this cycle's are
      // exactly those from first_number on, each once and in order.
      const uint64_t end_number = fake::loopStats().callbacks;
      const std::vector<ReceivedBlock> blocks = StreamHost::take();
      ASSERT_EQ(blocks.size(), end_number - first_number) << "blocks lost or doubled";
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        ASSERT_EQ(blocks[i].number, first_number + i) << "block " << i << " out of order";
      }
    }
    EXPECT_EQ(StreamHost::strays(), 0) << "blocks came after StopHW returned";
    EXPECT_EQ(fake::openHandles(), 1u);
  }
}

}  // namespace
}  // namespace wine_harness
