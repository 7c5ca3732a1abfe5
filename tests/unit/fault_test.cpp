// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Faults on the road of a block, injected through the fake driver and the
// stream's allocator: the dongle dropping out for a moment, lost for good
// or stalling while streaming, a failing buffer reset, deliveries of the wrong size or with
// no data, a conversion buffer that cannot be allocated, read loops that stop
// late or keep delivering after a cancel, and a host that is slow inside its
// callback. What is no loss (a host holding a block past the stall limit,
// no callback, no panel) and every way out of a real one: StopHW during the
// reopens, settings asked during a resume or inside StartHW, the search for
// a lost dongle while the host does not stop, driver calls that hang. After
// each the plug-in must not hang, must deliver no block twice or out of
// order, and must stream again once the host has done what it documents
// (StopHW, and StartHW again after a loss), or by itself once the dongle is
// back.
//
// Blocks carry numbers (the fake's continuous blocks, or numbers stamped into
// queued ones) in their first four bytes, so the host side can tell loss,
// duplication and reordering apart. Leaves out the device switch's failures,
// which belong with the panel's tests, and thread start failures, which the
// platform gives no way to provoke.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/headless/headless_message_box.h"
#include "dongle/dongle.h"
#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "panel/headless/headless_panel_controls.h"
#include "panel/panel_dialog.h"
#include "plugin_fixture.h"
#include "stream/streaming.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::kPromptly;
using testing_support::PluginFixture;
using testing_support::ReceivedBlock;
using testing_support::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr int64_t kTunedHz = 100000000;
constexpr uint32_t kSmallBlockBytes = 1024;  // buffer-size row 0

// The number a block carries in its first four bytes, little endian, read
// back from what the host received: the bytes themselves in 8-bit mode, the
// converted samples (byte - 128) in 16-bit mode.
uint32_t blockNumber(const ReceivedBlock& block, bool u8_mode) {
  uint32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t byte = 0;
    if (u8_mode) {
      byte = block.head.at(i);
    } else {
      const auto low = static_cast<uint16_t>(block.head.at(2 * i));
      const auto high = static_cast<uint16_t>(block.head.at(2 * i + 1));
      byte = static_cast<uint32_t>(static_cast<int16_t>(low | (high << 8)) + 128);
    }
    number |= byte << (8 * i);
  }
  return number;
}

// Every block number is one more than the one before: nothing lost between
// the first and the last, nothing twice, nothing out of order.
void expectConsecutive(const std::vector<uint32_t>& numbers) {
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    if (numbers[i] != numbers[i - 1] + 1) {
      ADD_FAILURE() << "block " << i << " carries " << numbers[i] << " after " << numbers[i - 1];
      return;
    }
  }
}

fake::Delivery numberedDelivery(std::size_t length, uint32_t number) {
  fake::Delivery delivery = fake::Delivery::filled(length, 128);
  for (std::size_t i = 0; i < 4 && i < length; ++i) {
    delivery.bytes[i] = static_cast<unsigned char>(number >> (8 * i));
  }
  return delivery;
}

class Fault : public PluginFixture {
 protected:
  void TearDown() override {
    stream::setSampleAllocator(nullptr);
    PluginFixture::TearDown();
  }

  // A freshly loaded plug-in on a fresh fake, for a case inside a loop; the
  // blocks received so far are no longer counted.
  void freshPlugin(bool u8_mode) {
    fake::reset();
    reload();
    if (u8_mode) ExtIoSDRInfo(7, 0, nullptr);
    first_block_ = PluginFixture::blockCount();
    clearNotifications();
  }

  void streamContinuously(std::chrono::microseconds pause = std::chrono::microseconds(200)) {
    fake::ReadLoopScript loop;
    loop.end = fake::LoopEnd::kContinuous;
    loop.continuous_pause = pause;
    fake::setReadLoop(loop);
  }

  // Every read loop from now on ends as on unplugging.
  static void unplug() {
    fake::ReadLoopScript unplugged;
    unplugged.end = fake::LoopEnd::kDeviceLost;
    fake::setReadLoop(unplugged);
  }

  // The blocks of the current case.
  std::vector<ReceivedBlock> caseBlocks() const {
    std::vector<ReceivedBlock> all = blocks();
    return {all.begin() + static_cast<long>(first_block_), all.end()};
  }
  std::size_t blockCount() const { return PluginFixture::blockCount() - first_block_; }

  std::vector<uint32_t> receivedNumbers() const {
    std::vector<uint32_t> numbers;
    for (const ReceivedBlock& block : caseBlocks()) {
      EXPECT_EQ(static_cast<uint32_t>(block.count), white_box::blockBytes());
      numbers.push_back(blockNumber(block, white_box::u8Mode()));
    }
    return numbers;
  }

  // Waits until the host has received `count` blocks in all.
  bool waitForBlocks(std::size_t count) const {
    return waitUntil([&] { return blockCount() >= count; });
  }

  // StopHW, which must come back promptly, and how long it took.
  Clock::duration timedStop() {
    const auto start = Clock::now();
    StopHW();
    const auto took = Clock::now() - start;
    EXPECT_LT(took, kPromptly) << "StopHW took too long";
    return took;
  }

  // Nothing reaches the host any more: the count stays put for a while.
  void expectNoMoreBlocks() {
    const std::size_t seen = blockCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(blockCount(), seen) << "blocks still arrive";
  }

 private:
  std::size_t first_block_ = 0;
};

// The dongle drops out for a moment (the read loop ends by itself) and is
// back at once: the plug-in reopens it with the panel's live settings in the
// device switch's order, tunes it back and runs the loop again. The host
// sees a gap and hears nothing; every block the driver delivered reached it.
TEST_F(Fault, AHiccupIsMendedWithTheLiveSettingsAndTheHostHearsNothing) {
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    freshPlugin(u8_mode);
    streamContinuously();
    initAndOpen();
    // Live values that differ from the stored ones and from the driver's own.
    ASSERT_EQ(ExtIoSetSrate(5), 0);  // 1440000 Hz
    ASSERT_TRUE(panel().userType(IDC_CORRECTION_EDIT, "12"));
    ASSERT_TRUE(panel().userClick(IDC_TUNER_AGC_BOX));  // manual gain
    ASSERT_EQ(SetAttenuator(3), 0);
    ASSERT_EQ(StartHW64(kTunedHz), 32768);
    ASSERT_TRUE(waitForBlocks(5));
    clearNotifications();
    fake::clearCalls();

    // The first reopen fails, and the pause before the next one is the time
    // to make the loops run again.
    fake::scriptResult("rtlsdr_open", -1);
    unplug();
    waitUntil([] { return fake::callCount("rtlsdr_open") != 0; });
    streamContinuously();
    const std::size_t before = blockCount();
    ASSERT_TRUE(waitForBlocks(before + 5)) << "the stream did not resume";
    timedStop();

    EXPECT_THAT(notifications(), IsEmpty()) << "a mended hiccup is news to nobody";
    EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
    EXPECT_EQ(blockCount(), fake::loopStats().callbacks) << "a block the driver delivered was lost";
    const std::vector<uint32_t> numbers = receivedNumbers();
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_GT(numbers[i], numbers[i - 1]) << i;

    // The reopen that worked, in the switch's order.
    std::vector<std::string> reopen;
    for (const fake::Call& call : fake::calls()) {
      if (call.function == "rtlsdr_read_async") break;
      if (call.function == "rtlsdr_close") reopen.clear();
      if (call.function != "rtlsdr_set_tuner_if_gain") reopen.push_back(call.function);
    }
    EXPECT_THAT(
        reopen,
        ElementsAre("rtlsdr_close", "rtlsdr_get_index_by_serial", "rtlsdr_get_device_usb_strings",
                    "rtlsdr_open", "rtlsdr_set_sample_rate", "rtlsdr_set_freq_correction",
                    "rtlsdr_set_direct_sampling", "rtlsdr_set_tuner_gain_mode",
                    "rtlsdr_set_agc_mode", "rtlsdr_set_offset_tuning", "rtlsdr_set_tuner_gain",
                    "rtlsdr_set_center_freq", "rtlsdr_reset_buffer"));
    const std::optional<fake::DeviceSnapshot> dongle = fake::device(0);
    ASSERT_TRUE(dongle.has_value());
    EXPECT_EQ(dongle->sample_rate_hz, 1440000u);
    EXPECT_EQ(dongle->freq_correction_ppm, 12);
    EXPECT_EQ(dongle->gain_mode_manual, 1);
    EXPECT_EQ(dongle->tuner_gain_tenth_db, fake::realGainTable(RTLSDR_TUNER_R820T)[3]);
    EXPECT_EQ(dongle->center_freq_hz, kTunedHz);
    CloseHW();
  }
}

// Notifications with the time each came, and a StopHW from inside the stop
// request when asked (hosts do that); blocks only counted, with the time of
// the latest.
struct LossHost {
  static std::mutex mutex;
  static std::vector<int32_t> codes;
  static Clock::time_point last_block;
  static Clock::time_point stop_requested_at;
  static std::atomic<int> blocks;
  static std::atomic<bool> stop_inside;

  static void reset(bool stop_inside_callback) {
    std::lock_guard<std::mutex> lock(mutex);
    codes.clear();
    blocks = 0;
    stop_inside = stop_inside_callback;
  }
  static void callback(int32_t count, int32_t status, float, void* data) {
    if (count >= 0 && data) {
      std::lock_guard<std::mutex> lock(mutex);
      last_block = Clock::now();
      ++blocks;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      codes.push_back(status);
      if (status == 108) stop_requested_at = Clock::now();
    }
    if (status == 108 && stop_inside) StopHW();
  }
  static int stopRequests() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(std::count(codes.begin(), codes.end(), 108));
  }
  static bool waitForStopRequest() {
    return waitUntil([] { return stopRequests() != 0; });
  }
  // From the last block to the stop request.
  static std::chrono::milliseconds silence() {
    std::lock_guard<std::mutex> lock(mutex);
    return std::chrono::duration_cast<std::chrono::milliseconds>(stop_requested_at - last_block);
  }
};
std::mutex LossHost::mutex;
std::vector<int32_t> LossHost::codes;
Clock::time_point LossHost::last_block;
Clock::time_point LossHost::stop_requested_at;
std::atomic<int> LossHost::blocks{0};
std::atomic<bool> LossHost::stop_inside{false};

// The stall limit of the default stream (64 KiB blocks at 2.4 MS/s): 1 s.
constexpr auto kStallLimit = std::chrono::milliseconds(1000);
constexpr auto kToldWithin = kStallLimit + std::chrono::milliseconds(100);

// The dongle stays away: the plug-in tries to reopen it for the stall
// limit, then tells the host once (108) and shows the loss. StartHW without
// the dongle answers -1 with the open error; once it is back, StartHW
// reopens it and streams, and the panel shows the lock again.
TEST_F(Fault, ALostDongleIsToldOnceShownAndReopenedByStartHw) {
  SetCallback(LossHost::callback);
  LossHost::reset(false);
  streamContinuously();
  initAndOpen();
  ASSERT_EQ(StartHW64(kTunedHz), 32768);
  ASSERT_TRUE(fake::waitForCallbacks(5, kPromptly));

  fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
  unplug();
  ASSERT_TRUE(LossHost::waitForStopRequest());
  EXPECT_LE(LossHost::silence(), kToldWithin);
  EXPECT_GE(LossHost::silence(), kStallLimit - std::chrono::milliseconds(150))
      << "gave up too soon";
  EXPECT_GE(fake::callCount("rtlsdr_open"), 3u) << "a few reopens before the loss";
  panel().dispatchMessages();  // the loss was posted from the stream's thread
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
  EXPECT_EQ(panel::onCtlColorStatic(IDC_LOCK_LABEL), panel::StaticColour::kRed);
  EXPECT_EQ(LossHost::blocks.load(), static_cast<int>(fake::loopStats().callbacks));

  // Held until StopHW; then the dongle is not back: the open error, and the
  // loss stays shown through a failed tuning.
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  timedStop();
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_THAT(messageBoxes(), ElementsAre("Couldn't open device!"));
  EXPECT_EQ(SetHWLO64(kTunedHz), -1);
  panel().dispatchMessages();
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
  EXPECT_FALSE(white_box::streamHeld());

  // Back: StartHW reopens it, the host hears 100 as after a switch, and the
  // blocks flow.
  fake::clearScriptedResult("rtlsdr_open");
  streamContinuously();
  const int blocks = LossHost::blocks;
  ASSERT_EQ(StartHW64(kTunedHz), 32768);
  waitUntil([blocks] { return LossHost::blocks >= blocks + 5; });
  EXPECT_GE(LossHost::blocks.load(), blocks + 5) << "no data after the recovery";
  timedStop();
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(LossHost::stopRequests(), 1);
  std::lock_guard<std::mutex> lock(LossHost::mutex);
  EXPECT_THAT(LossHost::codes, ElementsAre(108, 100));
}

// Lost before its first block though back at once each time: every loop
// ends as soon as it runs, the few resumes are spent at once, and the loss
// is told without waiting for the limit.
TEST_F(Fault, ADongleThatKeepsDroppingOutIsLostAfterAFewResumes) {
  SetCallback(LossHost::callback);
  LossHost::reset(false);
  unplug();
  initAndOpen();
  const auto started = Clock::now();
  ASSERT_EQ(StartHW64(kTunedHz), 32768);
  ASSERT_TRUE(LossHost::waitForStopRequest());
  EXPECT_LT(Clock::now() - started, kStallLimit);
  EXPECT_EQ(fake::callCount("rtlsdr_read_async"), 1u + stream::kMaxResumes);
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  timedStop();
  EXPECT_EQ(LossHost::blocks.load(), 0);
  EXPECT_EQ(LossHost::stopRequests(), 1);
}

// Transfers that stop completing while the loop runs on: the watchdog tells
// the host at the stall limit, and the host stops from inside that call.
// A host slow inside its callback is no stall.
TEST_F(Fault, AStallIsToldAtTheLimitAndASlowHostIsNone) {
  SetCallback(LossHost::callback);
  LossHost::reset(true);
  initAndOpen();
  for (uint32_t i = 0; i < 5; ++i)
    fake::queueDelivery(numberedDelivery(white_box::blockBytes(), i));
  ASSERT_EQ(StartHW64(kTunedHz), 32768);  // the queue, then nothing: a stall
  ASSERT_TRUE(LossHost::waitForStopRequest());
  EXPECT_LE(LossHost::silence(), kToldWithin);
  EXPECT_GE(LossHost::silence(), kStallLimit - std::chrono::milliseconds(50)) << "told too soon";
  EXPECT_EQ(LossHost::blocks.load(), 5);
  panel().dispatchMessages();
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
  EXPECT_TRUE(fake::waitUntilNoLoop(kPromptly)) << "the stalled loop was not cancelled";
  timedStop();
  EXPECT_EQ(LossHost::stopRequests(), 1);

  // A host that takes 400 ms over each block, for longer than the limit.
  struct Slow {
    static void callback(int32_t count, int32_t status, float iq, void* data) {
      if (count >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(400));
      LossHost::callback(count, status, iq, data);
    }
  };
  LossHost::reset(false);
  SetCallback(Slow::callback);
  streamContinuously();
  ASSERT_EQ(StartHW64(kTunedHz), 32768);
  waitUntil([] { return LossHost::blocks >= 5; }, std::chrono::seconds(10));
  timedStop();
  EXPECT_GE(LossHost::blocks.load(), 5);
  EXPECT_EQ(LossHost::stopRequests(), 0) << "a slow host was taken for a stall";
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
}

TEST_F(Fault, FailedBufferResetStartsNothingAndTheNextStartWorks) {
  streamContinuously();
  initAndOpen();
  fake::scriptResult("rtlsdr_reset_buffer", -1);
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_FALSE(white_box::streamHeld());
  EXPECT_EQ(white_box::conversionBuffer(), nullptr) << "the buffer of a failed start is kept";
  EXPECT_EQ(fake::loopStats().loops_started, 0u);
  EXPECT_TRUE(panel().isEnabled(IDC_DEVICE_LIST));
  EXPECT_TRUE(panel().isEnabled(IDC_BUFFER_SIZE_LIST));
  EXPECT_THAT(messageBoxes(), IsEmpty());

  EXPECT_EQ(StartHW64(kTunedHz), 32768);
  ASSERT_TRUE(waitForBlocks(3));
  timedStop();
  expectConsecutive(receivedNumbers());
}

TEST_F(Fault, OnlyWholeBlocksWithDataReachTheHostInOrder) {
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    freshPlugin(u8_mode);
    storeSetting(kBufferSize, 0);
    initAndOpen();
    ASSERT_EQ(white_box::blockBytes(), kSmallBlockBytes);

    // Whole blocks numbered 0..5, with every kind of bad delivery between them.
    const std::size_t b = kSmallBlockBytes;
    fake::queueDelivery(numberedDelivery(b, 0));
    fake::queueDelivery(numberedDelivery(b / 2, 100));  // short
    fake::queueDelivery(numberedDelivery(b, 1));
    fake::queueDelivery(numberedDelivery(b - 512, 101));  // one packet short
    fake::queueDelivery(fake::Delivery{{}, false});       // empty
    fake::queueDelivery(numberedDelivery(b, 2));
    fake::queueDelivery(fake::Delivery{std::vector<unsigned char>(b, 7), true});  // no data
    fake::queueDelivery(numberedDelivery(b + 512, 102));                          // too long
    fake::queueDelivery(numberedDelivery(b, 3));
    fake::queueDelivery(numberedDelivery(4, 103));
    fake::queueDelivery(numberedDelivery(b, 4));
    fake::queueDelivery(numberedDelivery(b * 2, 104));
    fake::queueDelivery(numberedDelivery(b, 5));
    ASSERT_EQ(StartHW64(kTunedHz), static_cast<int>(b / 2));
    ASSERT_TRUE(fake::waitForCallbacks(13, kPromptly));
    timedStop();
    EXPECT_THAT(receivedNumbers(), ElementsAre(0u, 1u, 2u, 3u, 4u, 5u));
    for (const ReceivedBlock& block : caseBlocks()) {
      EXPECT_EQ(block.count, static_cast<int32_t>(b));
      if (!u8_mode) {
        // Past the number every byte was 128: converted, 0.
        EXPECT_EQ(block.head.at(8), 0);
        EXPECT_EQ(block.head.at(9), 0);
      } else {
        EXPECT_EQ(block.head.at(8), 128);
      }
    }
    CloseHW();
  }
}

int16_t* noSamples(std::size_t) { return nullptr; }

std::atomic<int> g_allocations{0};
int16_t* countedSamples(std::size_t samples) {
  ++g_allocations;
  return new int16_t[samples];
}

TEST_F(Fault, ConversionBufferThatCannotBeAllocated) {
  streamContinuously();
  initAndOpen();
  stream::setSampleAllocator(noSamples);
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_THAT(messageBoxes(), ElementsAre("Couldn't allocate buffer!"));
  EXPECT_EQ(fake::callCount("rtlsdr_reset_buffer"), 0u);
  EXPECT_EQ(fake::loopStats().loops_started, 0u);
  EXPECT_FALSE(white_box::streamHeld());
  EXPECT_TRUE(panel().isEnabled(IDC_DEVICE_LIST));
  // Failing again is just as clean, and StopHW after it does nothing harmful.
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  timedStop();

  stream::setSampleAllocator(countedSamples);
  g_allocations = 0;
  EXPECT_EQ(StartHW64(kTunedHz), 32768);
  ASSERT_TRUE(waitForBlocks(3));
  timedStop();
  EXPECT_EQ(g_allocations.load(), 1) << "one buffer per start, none per block";
  expectConsecutive(receivedNumbers());
}

TEST_F(Fault, EightBitStreamsNeedNoConversionBuffer) {
  ExtIoSDRInfo(7, 0, nullptr);  // the host takes 8-bit samples
  streamContinuously();
  initAndOpen();
  stream::setSampleAllocator(noSamples);
  EXPECT_EQ(StartHW64(kTunedHz), 32768);
  ASSERT_TRUE(waitForBlocks(3));
  timedStop();
  EXPECT_THAT(messageBoxes(), IsEmpty());
  expectConsecutive(receivedNumbers());
}

// However the driver's loop ends its run, StopHW ends the stream promptly,
// and once it has returned no block arrives any more.
TEST_F(Fault, StopHwEndsEveryKindOfReadLoop) {
  struct Case {
    const char* name;
    fake::ReadLoopScript loop;
    bool stop_right_after_start;
  };
  const auto script = [](int cancel_result, int late_start_ms, uint32_t after_cancel) {
    fake::ReadLoopScript loop;
    loop.end = fake::LoopEnd::kContinuous;
    loop.continuous_pause = std::chrono::microseconds(200);
    loop.cancel_result = cancel_result;
    loop.late_start = std::chrono::milliseconds(late_start_ms);
    loop.blocks_after_cancel = after_cancel;
    return loop;
  };
  const Case cases[] = {
      {"ordinary", script(0, 0, 0), false},
      {"cancel answered -5", script(-5, 0, 0), false},
      {"blocks still delivered after the cancel", script(0, 0, 6), false},
      {"stop before the loop has begun", script(0, 60, 0), true},
      {"stop right after the start", script(0, 0, 0), true},
      {"late loop that delivers after the cancel", script(-5, 30, 3), true},
  };
  for (const Case& c : cases) {
    for (bool u8_mode : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (u8_mode ? ", 8-bit" : ", 16-bit"));
      freshPlugin(u8_mode);
      fake::setReadLoop(c.loop);
      initAndOpen();
      for (int round = 0; round < 3; ++round) {
        const std::size_t before = blockCount();
        ASSERT_EQ(StartHW64(kTunedHz), 32768);
        if (!c.stop_right_after_start) {
          ASSERT_TRUE(waitForBlocks(before + 3));
        }
        timedStop();
        EXPECT_EQ(fake::loopStats().loops_active, 0u) << "the read loop outlived StopHW";
        expectNoMoreBlocks();
      }
      expectConsecutive(receivedNumbers());
      CloseHW();
    }
  }
}

// A host that takes its time over a block: StopHW waits for the block in
// hand and frees the conversion buffer only after it, and no block comes
// after StopHW has returned.
struct SlowHost {
  static constexpr auto kPerBlock = std::chrono::milliseconds(40);
  static std::atomic<int> inside;
  static std::atomic<int> blocks;
  static std::atomic<int> after_stop;
  static std::atomic<bool> stopped;
  static std::atomic<long> checksum;

  static void callback(int32_t count, int32_t, float, void* data) {
    if (count < 0 || !data) return;
    ++inside;
    if (stopped) ++after_stop;
    std::this_thread::sleep_for(kPerBlock);
    // Read the whole block late: under AddressSanitizer this catches a
    // buffer freed while the host still holds it.
    long sum = 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int32_t i = 0; i < count; ++i) sum += bytes[i];
    checksum += sum;
    ++blocks;
    --inside;
  }
};
std::atomic<int> SlowHost::inside{0};
std::atomic<int> SlowHost::blocks{0};
std::atomic<int> SlowHost::after_stop{0};
std::atomic<bool> SlowHost::stopped{false};
std::atomic<long> SlowHost::checksum{0};

TEST_F(Fault, StopHwWaitsForASlowHostAndNothingComesAfter) {
  for (bool u8_mode : {false, true}) {
    SCOPED_TRACE(u8_mode ? "8-bit" : "16-bit");
    CloseHW();
    reload();
    if (u8_mode) ExtIoSDRInfo(7, 0, nullptr);
    streamContinuously(std::chrono::microseconds(0));
    SetCallback(SlowHost::callback);
    SlowHost::blocks = 0;
    SlowHost::after_stop = 0;
    SlowHost::stopped = false;
    initAndOpen();
    ASSERT_EQ(StartHW64(kTunedHz), 32768);
    waitUntil([] { return SlowHost::inside != 0; });
    ASSERT_EQ(SlowHost::inside.load(), 1) << "no block reached the host";
    timedStop();
    SlowHost::stopped = true;
    EXPECT_EQ(SlowHost::inside.load(), 0) << "StopHW returned while the host held a block";
    std::this_thread::sleep_for(SlowHost::kPerBlock * 2);
    EXPECT_EQ(SlowHost::after_stop.load(), 0);
    EXPECT_GE(SlowHost::blocks.load(), 1);
    CloseHW();
    reload();  // the fixture's callback again
  }
}

// ---- What is no loss, and every way out of a real one ------------------------------------------

// The dongle's rtlsdr_open calls so far.
std::size_t opens() { return fake::callCount("rtlsdr_open"); }

// A host that holds one block for longer than the stall limit.
struct HoldingHost {
  static std::atomic<int> hold_ms;
  static std::atomic<bool> released;
  static void callback(int32_t count, int32_t status, float iq, void* data) {
    if (count >= 0) {
      const int hold = hold_ms.exchange(0);
      if (hold > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(hold));
        released = true;
      }
    }
    LossHost::callback(count, status, iq, data);
  }
};
std::atomic<int> HoldingHost::hold_ms{0};
std::atomic<bool> HoldingHost::released{false};

// Longer than the stall limit on purpose: the driver keeps delivering all
// the while, or the host has the block, so the stream must go on.
constexpr auto kLongerThanTheLimit = kStallLimit + std::chrono::milliseconds(500);

// The stall clock counts what the driver delivered, kept or dropped, and
// stands still while the host holds a block: a host that takes 5 s over
// one block, one that registered no callback for 1.5 s and a stream with no
// panel (block size 0, so every delivery is dropped) are no loss. The loop
// is never cancelled, the dongle never reopened, nothing is told.
TEST_F(Fault, WhatTheDriverDeliversIsNoStallHoweverTheHostTakesIt) {
  enum class Host { kHoldsABlock, kNoCallback, kNoPanel };
  struct Case {
    const char* name;
    Host host;
  };
  const Case cases[] = {{"a host that holds one block for 5 s", Host::kHoldsABlock},
                        {"no callback for 1.5 s", Host::kNoCallback},
                        {"no panel: every delivery dropped", Host::kNoPanel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    freshPlugin(false);
    LossHost::reset(false);
    HoldingHost::released = false;
    HoldingHost::hold_ms = 0;
    SetCallback(HoldingHost::callback);
    streamContinuously();
    if (c.host == Host::kNoPanel) panel::headless::HeadlessPanelControls::failNextCreation();
    char name[16], model[16];
    int type = 0;
    ASSERT_TRUE(InitHW(name, model, &type));
    ASSERT_TRUE(OpenHW());
    const std::size_t opened = opens();
    ASSERT_GE(StartHW64(kTunedHz), 0);
    ASSERT_TRUE(fake::waitForCallbacks(5, kPromptly));
    switch (c.host) {
      case Host::kHoldsABlock:
        // The next block, once the stream runs: the fake's loop, like the
        // driver's, delivers nothing else while the host holds it.
        HoldingHost::hold_ms = 5000;
        ASSERT_TRUE(
            waitUntil([] { return HoldingHost::released.load(); }, std::chrono::seconds(30)));
        break;
      case Host::kNoCallback:
        SetCallback(nullptr);
        std::this_thread::sleep_for(kLongerThanTheLimit);
        SetCallback(HoldingHost::callback);
        break;
      case Host::kNoPanel: std::this_thread::sleep_for(kLongerThanTheLimit); break;
    }
    const uint64_t delivered = fake::loopStats().callbacks;
    ASSERT_TRUE(fake::waitForCallbacks(delivered + 5, kPromptly)) << "the stream did not go on";
    if (c.host != Host::kNoPanel) {
      const int blocks = LossHost::blocks;
      EXPECT_TRUE(waitUntil([&] { return LossHost::blocks >= blocks + 5; }));
    }
    timedStop();
    EXPECT_EQ(LossHost::stopRequests(), 0);
    EXPECT_EQ(fake::loopStats().loops_started, 1u) << "the loop was cancelled and run again";
    EXPECT_EQ(opens(), opened) << "a healthy dongle was reopened";
    EXPECT_FALSE(dongle::isLost());
    CloseHW();
  }
}

// StopHW while the plug-in is still trying to reopen an unplugged dongle:
// the dongle is left marked lost, so the next StartHW reopens it once it is
// back, and answers -1 with the open error while it is not.
TEST_F(Fault, StopHwDuringTheReopenAttemptsLeavesAStateStartHwAnswers) {
  SetCallback(LossHost::callback);
  LossHost::reset(false);
  streamContinuously();
  initAndOpen();
  ASSERT_EQ(StartHW64(kTunedHz), 32768);
  for (bool back : {true, true, false}) {
    SCOPED_TRACE(back ? "back before the next start" : "still away");
    ASSERT_TRUE(fake::waitForCallbacks(5, kPromptly));
    const std::size_t opened = opens();
    fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
    unplug();
    ASSERT_TRUE(waitUntil([&] { return opens() >= opened + 2; })) << "no reopen attempts";
    timedStop();
    EXPECT_TRUE(dongle::isLost());

    streamContinuously();
    if (back) {
      fake::clearScriptedResult("rtlsdr_open");
      ASSERT_EQ(StartHW64(kTunedHz), 32768);
      const int blocks = LossHost::blocks;
      EXPECT_TRUE(waitUntil([&] { return LossHost::blocks >= blocks + 5; }));
      EXPECT_THAT(messageBoxes(), IsEmpty());
      fake::clearCalls();
    } else {
      EXPECT_EQ(StartHW64(kTunedHz), -1);
      EXPECT_THAT(messageBoxes(), ElementsAre("Couldn't open device!"));
    }
  }
  timedStop();
}

// The dongle drops out while StartHW tunes it, and again while a host
// tunes or changes the rate during the reopen: whatever was asked last is
// what the dongle runs once it is back, and what the host reads.
TEST_F(Fault, WhatWasAskedDuringAResumeIsWhatTheDongleRuns) {
  enum class Ask { kStartHw, kTuneAndRateDuringTheOpen, kTuneAndRateWhileAway };
  struct Case {
    const char* name;
    Ask ask;
  };
  const Case cases[] = {
      {"StartHW's tuning meets the reopen", Ask::kStartHw},
      {"SetHWLO64 and ExtIoSetSrate while the reopen's open hangs", Ask::kTuneAndRateDuringTheOpen},
      {"SetHWLO64 and ExtIoSetSrate while the dongle is away", Ask::kTuneAndRateWhileAway}};
  for (const Case& c : cases) {
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(std::string(c.name) + ", round " + std::to_string(round));
      freshPlugin(false);
      SetCallback(LossHost::callback);
      LossHost::reset(false);
      streamContinuously();
      initAndOpen();
      const std::size_t opened = opens();
      const int64_t asked_hz = kTunedHz + 1000000 * (round + 1);
      if (c.ask == Ask::kStartHw) {
        // The loop ends as it starts, and the reopen's open hangs while
        // StartHW's tuning waits for its turn; StartHW waits for it, so the
        // loop is made healthy beside it.
        fake::holdCall("rtlsdr_open", std::chrono::milliseconds(200));
        unplug();
        std::thread plug_in([&] {
          waitUntil([&] { return opens() > opened; });
          streamContinuously();
        });
        EXPECT_EQ(StartHW64(asked_hz), 32768);
        plug_in.join();
      } else {
        ASSERT_EQ(StartHW64(kTunedHz), 32768);
        ASSERT_TRUE(fake::waitForCallbacks(3, kPromptly));
        if (c.ask == Ask::kTuneAndRateDuringTheOpen) {
          fake::holdCall("rtlsdr_open", std::chrono::milliseconds(100));
        } else {
          fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
        }
        unplug();
        ASSERT_TRUE(waitUntil([&] { return opens() > opened; }));
        streamContinuously();
        const int64_t tuned = SetHWLO64(asked_hz);
        if (c.ask == Ask::kTuneAndRateDuringTheOpen) {
          EXPECT_EQ(tuned, 0);
        }
        EXPECT_EQ(ExtIoSetSrate(5), 0);  // 1440000 Hz
        if (c.ask == Ask::kTuneAndRateWhileAway) fake::clearScriptedResult("rtlsdr_open");
      }
      const int blocks = LossHost::blocks;
      ASSERT_TRUE(waitUntil([&] { return LossHost::blocks >= blocks + 5; }))
          << "the stream did not resume";
      const std::optional<fake::DeviceSnapshot> dongle = fake::device(0);
      ASSERT_TRUE(dongle.has_value());
      EXPECT_EQ(dongle->center_freq_hz, static_cast<uint32_t>(asked_hz));
      EXPECT_EQ(GetHWLO64(), asked_hz);
      if (c.ask != Ask::kStartHw) {
        EXPECT_EQ(dongle->sample_rate_hz, 1440000u);
        EXPECT_EQ(GetHWSR(), 1440000);
      }
      panel().dispatchMessages();
      EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
      EXPECT_EQ(LossHost::stopRequests(), 0);
      timedStop();
      CloseHW();
    }
  }
}

// A host that ignores 108 never calls StopHW: the plug-in keeps looking for
// the dongle and streams on once it is back, with the lock shown again; a
// new loss after blocks came is told again. StopHW and CloseHW end the
// search at once.
TEST_F(Fault, ALostDongleIsLookedForUntilTheHostStops) {
  SetCallback(LossHost::callback);
  LossHost::reset(false);
  streamContinuously();
  initAndOpen();
  ASSERT_TRUE(panel().userClick(IDC_TUNER_AGC_BOX));  // manual gain
  ASSERT_EQ(SetAttenuator(2), 0);
  ASSERT_EQ(StartHW64(kTunedHz), 32768);
  ASSERT_TRUE(fake::waitForCallbacks(5, kPromptly));
  for (int loss = 1; loss <= 2; ++loss) {
    SCOPED_TRACE("loss " + std::to_string(loss));
    fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
    unplug();
    ASSERT_TRUE(waitUntil([&] { return LossHost::stopRequests() == loss; }));
    panel().dispatchMessages();
    EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
    // Still away for a few looks.
    const std::size_t told_at = opens();
    ASSERT_TRUE(waitUntil([&] { return opens() >= told_at + 2; })) << "nobody looks for it";

    streamContinuously();
    fake::clearScriptedResult("rtlsdr_open");
    const int blocks = LossHost::blocks;
    ASSERT_TRUE(waitUntil([&] { return LossHost::blocks >= blocks + 5; })) << "not streaming again";
    EXPECT_TRUE(waitUntil([&] {
      panel().dispatchMessages();
      return panel().text(IDC_LOCK_LABEL) == "PLL LOCKED";
    }));
    const std::optional<fake::DeviceSnapshot> dongle = fake::device(0);
    ASSERT_TRUE(dongle.has_value());
    EXPECT_EQ(dongle->center_freq_hz, kTunedHz);
    EXPECT_EQ(dongle->tuner_gain_tenth_db, fake::realGainTable(RTLSDR_TUNER_R820T)[2]);
  }
  {
    std::lock_guard<std::mutex> lock(LossHost::mutex);
    EXPECT_THAT(LossHost::codes, ElementsAre(108, 108));
  }

  // Away again, and the host stops or closes while the plug-in looks.
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "CloseHW" : "StopHW");
    if (close) {
      ASSERT_EQ(StartHW64(kTunedHz), 32768);
    }
    fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
    unplug();
    const int told = LossHost::stopRequests();
    ASSERT_TRUE(waitUntil([&] { return LossHost::stopRequests() > told; }));
    const auto start = Clock::now();
    if (close) {
      CloseHW();
    } else {
      StopHW();
    }
    EXPECT_LT(Clock::now() - start, kPromptly);
    EXPECT_FALSE(white_box::streamHeld());
    const std::size_t after = opens();
    fake::clearScriptedResult("rtlsdr_open");
    streamContinuously();
    std::this_thread::sleep_for(std::chrono::milliseconds(stream::kSearchPauseMs * 2));
    EXPECT_EQ(opens(), after) << "still looking after the host stopped";
  }
}

// A reopen whose driver call hangs (an open or a buffer reset that takes
// 3 s) is no reason for the host not to hear of the loss: 108 comes while
// the call still hangs. StopHW waits only for that call, and a cancel never
// waits for a control call at all.
TEST_F(Fault, ADriverCallThatHangsNeverKeepsTheHostWaiting) {
  for (const char* hanging : {"rtlsdr_open", "rtlsdr_reset_buffer"}) {
    SCOPED_TRACE(hanging);
    freshPlugin(false);
    SetCallback(LossHost::callback);
    LossHost::reset(false);
    streamContinuously();
    initAndOpen();
    ASSERT_EQ(StartHW64(kTunedHz), 32768);
    ASSERT_TRUE(fake::waitForCallbacks(3, kPromptly));
    const std::size_t calls_before = fake::callCount(hanging);
    fake::holdCall(hanging, std::chrono::milliseconds(3000));
    unplug();
    ASSERT_TRUE(LossHost::waitForStopRequest());
    const std::vector<fake::Call> held = fake::calls(hanging);
    ASSERT_GT(held.size(), calls_before);
    EXPECT_FALSE(held.back().result.has_value()) << "told only after the call came back";
    panel().dispatchMessages();
    EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
    StopHW();
    EXPECT_FALSE(white_box::streamHeld());
    CloseHW();
  }

  // A tuning that hangs in the driver while streaming: StopHW's cancel
  // goes around it and the stream ends before the tuning does.
  freshPlugin(false);
  streamContinuously();
  initAndOpen();
  ASSERT_EQ(StartHW64(kTunedHz), 32768);
  ASSERT_TRUE(fake::waitForCallbacks(3, kPromptly));
  const std::size_t tunings = fake::callCount("rtlsdr_set_center_freq");
  fake::holdCall("rtlsdr_set_center_freq", std::chrono::milliseconds(3000));
  std::thread tuner([] { SetHWLO64(kTunedHz + 1000000); });
  ASSERT_TRUE(waitUntil([&] { return fake::callCount("rtlsdr_set_center_freq") > tunings; }));
  StopHW();
  EXPECT_FALSE(white_box::streamHeld());
  EXPECT_FALSE(fake::calls("rtlsdr_set_center_freq").back().result.has_value())
      << "StopHW waited for the tuning";
  tuner.join();
}

}  // namespace
