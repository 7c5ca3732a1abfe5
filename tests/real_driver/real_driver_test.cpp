// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The plug-in on the real driver: loaded as a host loads it, over the real
// librtlsdr (Debian's natively, our cross-built rtlsdr.dll under wine),
// which runs on the dongle emulated at the USB level (usbsim). So the
// driver's own transfer, cancel, error and timeout paths run, and a fault
// injected on the bus meets the plug-in the way a real dongle's would.
//
// The emulated dongle numbers its transfers (its `sequence` fault), so each
// case checks that the host got every block once and in order, and nothing
// after StopHW returned. Nothing may hang: every wait has a deadline far
// above what a loaded machine needs. Durations are printed as figures,
// never asserted: StopHW's bounds are the driver's (it waits for a
// transfer to complete, or for its 1 s event timeout when none does).
//
// A transient transfer error ends the Windows driver's read loop (it takes
// any failed transfer for a lost dongle); the plug-in resumes by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "extio_api.h"
#include "platform.h"
#include "stream_audit.h"
#include "usbsim_control.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int64_t kTunedHz = 100100000;
constexpr int kRate2400000Row = 3;
constexpr int kRate3200000Row = 0;
constexpr int kRate250000Row = 9;
constexpr int kBlock64KiBRow = 6;
constexpr int kBlock256KiBRow = 8;
constexpr uint32_t kBlock64KiB = 64 * 1024;
constexpr auto kPromptly = std::chrono::seconds(10);

#if defined(_WIN32)
constexpr bool kWindowsDriver = true;
#else
constexpr bool kWindowsDriver = false;
#endif

std::string inProgramFolder(const char* file) {
  return platform::programDirectory() + (kWindowsDriver ? "\\" : "/") + file;
}

// The emulated libusb first (so the driver binds to it), then the plug-in.
struct Loaded {
  std::unique_ptr<platform::Module> usb;
  std::unique_ptr<platform::Module> plugin;
  extio::Api api;
  int (*configure)(const char*) = nullptr;
  void (*counters)(uint32_t, usbsim_counters*) = nullptr;
  std::string error;
};

Loaded& loaded() {
  static Loaded l = [] {
    Loaded l;
    const std::string usb_path = *BRASTOVINA_USBSIM_LIBRARY
                                     ? std::string(BRASTOVINA_USBSIM_LIBRARY)
                                     : inProgramFolder(platform::emulatedUsbFileName());
    const std::string plugin_path = *BRASTOVINA_PLUGIN_LIBRARY
                                        ? std::string(BRASTOVINA_PLUGIN_LIBRARY)
                                        : inProgramFolder(platform::pluginFileName());
    l.usb = platform::loadModule(usb_path, platform::SymbolScope::kGlobal, &l.error);
    if (!l.usb) return l;
    l.configure = reinterpret_cast<int (*)(const char*)>(l.usb->symbol("usbsim_configure"));
    l.counters = reinterpret_cast<void (*)(uint32_t, usbsim_counters*)>(
        l.usb->symbol("usbsim_get_counters"));
    l.plugin = platform::loadModule(plugin_path, platform::SymbolScope::kLocal, &l.error);
    if (!l.plugin) return l;
    const std::vector<std::string> missing = extio::resolve(*l.plugin, &l.api);
    if (!missing.empty()) l.error = "the plug-in lacks " + missing.front();
    if (l.api.ExtIoSDRInfo) l.api.ExtIoSDRInfo(extio::kInfoAcceptsUnsigned8, 0, nullptr);
    return l;
  }();
  return l;
}

class RealDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    Loaded& l = loaded();
    ASSERT_TRUE(l.plugin && l.configure && l.counters) << l.error;
    api_ = &l.api;
    host_at_start_ = soak::hostCounts();
  }

  void TearDown() override {
    api_->StopHW();
    api_->CloseHW();
  }

  // Faults and dongles as configuration lines; the transfers always carry
  // their numbers.
  void use(const std::string& lines, uint32_t short_every = 0) {
    ASSERT_EQ(loaded().configure((lines + "\nsequence = on\n").c_str()), 0)
        << "a dongle is still open";
    short_every_ = short_every;
  }

  void open(int rate_row = kRate2400000Row, int block_row = kBlock64KiBRow) {
    block_bytes_ = static_cast<uint32_t>(extio::kBufferSizesKib[block_row]) * 1024;
    api_->ExtIoSetSetting(extio::kSettingSampleRate, std::to_string(rate_row).c_str());
    api_->ExtIoSetSetting(extio::kSettingBufferSize, std::to_string(block_row).c_str());
    api_->SetCallback(soak::onHostBlock);
    char name[64] = {};
    char model[64] = {};
    int type = 0;
    ASSERT_TRUE(api_->InitHW(name, model, &type));
    ASSERT_EQ(type, extio::kTypeUnsigned8);
    ASSERT_TRUE(api_->OpenHW());
  }

  int start() {
    soak::beginStream(block_bytes_, true, short_every_);
    return api_->startHw(kTunedHz);
  }

  // StopHW, timed; every stop is kept for the figures.
  double stop() {
    const auto begin = Clock::now();
    api_->StopHW();
    const double ms = Milliseconds(Clock::now() - begin).count();
    stops_ms_.push_back(ms);
    return ms;
  }

  usbsim_counters bus() const {
    usbsim_counters c{};
    loaded().counters(0, &c);
    return c;
  }

  template <typename Condition>
  static bool waitFor(Condition condition) {
    return soak::waitUntil(condition, kPromptly);
  }
  static bool waitForBlocks(uint64_t count) {
    return waitFor([&] { return soak::blocksThisStream() >= count; });
  }

  // No block reaches the host once StopHW has returned.
  static void expectNothingAfterStop() {
    const uint64_t blocks = soak::hostCounts().blocks;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(soak::hostCounts().blocks, blocks) << "blocks after StopHW returned";
  }

  // What the host received during this case.
  soak::HostCounts host() const { return soak::hostCountsSince(host_at_start_); }

  void expectInOrderWithoutLoss(uint64_t missing_allowed = 0) const {
    const soak::HostCounts h = host();
    SCOPED_TRACE(soak::describe({}, h));
    EXPECT_LE(h.missing, missing_allowed);
    EXPECT_EQ(h.repeated_or_reordered, 0u);
    EXPECT_EQ(h.wrong_size, 0u);
  }

  void printStops(const char* what) const {
    if (stops_ms_.empty()) return;
    std::vector<double> sorted = stops_ms_;
    std::sort(sorted.begin(), sorted.end());
    std::printf(
        "[ figure   ] StopHW on the real driver, %s: median %.2f ms, longest %.2f ms, "
        "over %zu stops\n",
        what, sorted[sorted.size() / 2], sorted.back(), sorted.size());
  }

  const extio::Api* api_ = nullptr;
  std::vector<double> stops_ms_;

 private:
  uint32_t short_every_ = 0;
  uint32_t block_bytes_ = kBlock64KiB;
  soak::HostCounts host_at_start_;
};

// A few seconds at each rate: the block count follows the rate, every
// block arrives once and in order, none after StopHW.
TEST_F(RealDriver, StreamsEveryBlockInOrderAt2400000And3200000) {
  for (const auto& [row, rate_hz] :
       {std::pair{kRate2400000Row, 2400000.0}, std::pair{kRate3200000Row, 3200000.0}}) {
    SCOPED_TRACE(rate_hz);
    use("");
    open(row);
    const auto begin = Clock::now();
    ASSERT_EQ(start(), static_cast<int>(kBlock64KiB / 2));
    const double expected_per_second = 2.0 * rate_hz / kBlock64KiB;
    ASSERT_TRUE(waitForBlocks(static_cast<uint64_t>(2.0 * expected_per_second)));
    stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const uint64_t blocks = soak::blocksThisStream();
    std::printf(
        "[ figure   ] %.0f S/s: %llu blocks in %.2f s, %.1f blocks/s (the rate gives %.1f)\n",
        rate_hz, static_cast<unsigned long long>(blocks), seconds, blocks / seconds,
        expected_per_second);
    EXPECT_GE(blocks, 2.0 * expected_per_second);
    expectNothingAfterStop();
    expectInOrderWithoutLoss();
    api_->CloseHW();
  }
  printStops("streaming");
}

// The slowest rate with the largest blocks: a transfer takes 0.52 s, and
// the driver sees a cancel only when one completes.
TEST_F(RealDriver, StopAt250000WithTheLargestBlocks) {
  use("");
  open(kRate250000Row, kBlock256KiBRow);
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(start(), 128 * 1024);
    ASSERT_TRUE(waitForBlocks(1));
    stop();
  }
  expectNothingAfterStop();
  expectInOrderWithoutLoss();
  printStops("250 kS/s, 256 KiB blocks (a transfer takes 524 ms)");
}

// Start and stop, 200 times, each stream until its first block.
TEST_F(RealDriver, TwoHundredStartStopCycles) {
  use("");
  open();
  for (int cycle = 0; cycle < 200; ++cycle) {
    ASSERT_GT(start(), 0) << "cycle " << cycle;
    ASSERT_TRUE(waitForBlocks(1)) << "no block in cycle " << cycle;
    stop();
    expectInOrderWithoutLoss();
  }
  expectNothingAfterStop();
  printStops("200 cycles");
}

// StopHW at once after StartHW: the driver forgets a cancel that comes
// before its loop runs; the plug-in must still come back.
TEST_F(RealDriver, StopRightAfterStart) {
  use("");
  open();
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_GT(start(), 0) << "cycle " << cycle;
    stop();
  }
  expectNothingAfterStop();
  expectInOrderWithoutLoss();
  // And it streams afterwards.
  ASSERT_GT(start(), 0);
  EXPECT_TRUE(waitForBlocks(3));
  stop();
  printStops("right after StartHW");
}

TEST_F(RealDriver, CloseWhileStreaming) {
  use("");
  open();
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitForBlocks(5));
  const auto begin = Clock::now();
  api_->CloseHW();
  std::printf("[ figure   ] CloseHW while streaming: %.2f ms\n",
              Milliseconds(Clock::now() - begin).count());
  expectNothingAfterStop();
  expectInOrderWithoutLoss();
  // A new open streams again.
  ASSERT_TRUE(api_->OpenHW());
  ASSERT_GT(start(), 0);
  EXPECT_TRUE(waitForBlocks(3));
  stop();
}

// Pulled out 100 ms into every handle's stream and back at once: the
// driver's loop ends by itself each time, the plug-in reopens the dongle and
// streams on, until the few resumes allowed within 2 s are spent; then the
// host hears 108 exactly once and no block comes. StartHW answers -1 until
// StopHW, and afterwards reopens the dongle and streams.
TEST_F(RealDriver, UnplugWhileStreaming) {
  use("unplug_after_ms = 100");
  open();
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; })) << "the loss was not told";
  EXPECT_GE(bus().unplugs, 4u) << "told before the resumes were spent";
  const uint64_t blocks = soak::hostCounts().blocks;
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(soak::hostCounts().blocks, blocks) << "blocks after the loss";
  EXPECT_EQ(host().stop_requests, 1u);
  EXPECT_EQ(api_->startHw(kTunedHz), -1);
  stop();
  expectInOrderWithoutLoss();

  ASSERT_GT(start(), 0);
  EXPECT_TRUE(waitForBlocks(3)) << "no data after StartHW reopened the dongle";
  stop();
  expectNothingAfterStop();
  expectInOrderWithoutLoss();
}

// A host that holds one block for 1.5 s, longer than the stall limit: the
// driver's other transfers wait for it (those the bus could not keep are a
// gap), and when it returns the stream goes on, with nothing told and the
// loop never cancelled.
TEST_F(RealDriver, AHostThatHoldsABlockKeepsItsStream) {
  use("");
  open();
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitForBlocks(5));
  soak::holdNextBlock(std::chrono::milliseconds(1500));
  ASSERT_TRUE(waitFor([] { return soak::holdEnded(); }));
  const uint64_t blocks = soak::blocksThisStream();
  EXPECT_TRUE(waitForBlocks(blocks + 20)) << "the stream did not go on after the host returned";
  stop();
  EXPECT_EQ(host().notifications, 0u);
  EXPECT_EQ(bus().unplugs, 0u);
  const soak::HostCounts h = host();
  EXPECT_EQ(h.repeated_or_reordered, 0u);
  EXPECT_EQ(h.wrong_size, 0u);
}

// Pulled out for 1.5 s under a host that ignores 108: the host hears of the
// loss once, the plug-in looks for the dongle, and once it is back the
// stream goes on by itself until the host stops.
TEST_F(RealDriver, ALostDongleIsFoundAgainWithoutTheHost) {
  use("unplug_after_ms = 200\nunplug_for_ms = 1500");
  open();
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; })) << "the loss was not told";
  const uint64_t at_loss = soak::hostCounts().blocks;
  EXPECT_TRUE(waitFor([&] { return soak::hostCounts().blocks > at_loss + 5; }))
      << "not found again";
  stop();
  expectNothingAfterStop();
  expectInOrderWithoutLoss();
}

// One transfer in every hundred (counted from each buffer reset) ends with
// an error. Debian's driver drops that transfer and streams on (one block
// missing); the Windows driver takes it for a lost dongle and ends its loop,
// and the plug-in reopens the dongle and streams on. Either way the host
// sees a gap at most and hears nothing.
TEST_F(RealDriver, TransientTransferError) {
  use("fail_at = 100\nfail_status = error");
  open(kRate3200000Row);
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitFor([&] { return bus().failed > 0; }));
  const uint64_t at_error = soak::blocksThisStream();
  EXPECT_TRUE(waitForBlocks(at_error + 20)) << "the stream did not go on after the error";
  stop();
  expectNothingAfterStop();
  EXPECT_EQ(host().notifications, 0u);
  // The failed transfer's block is lost; on the Windows driver the transfers
  // in flight at the loop's end go with it.
  const soak::HostCounts h = host();
  EXPECT_EQ(h.repeated_or_reordered, 0u);
  EXPECT_EQ(h.wrong_size, 0u);
  if (!kWindowsDriver) {
    EXPECT_LE(h.missing, 1u);
  }
}

// Every 5th transfer fails. Debian's driver drops each failed transfer and
// does not resubmit it, so once as many have failed as it has buffers none
// is left in flight: the stream stalls while its loop waits on, and the
// plug-in tells the host at the stall limit. The Windows driver ends its
// loop at the first failure; the plug-in resumes, the dongle fails again,
// and once the resumes are spent the host is told. Either way: once.
TEST_F(RealDriver, ScatteredTransferErrors) {
  use("fail_every = 5");
  open();
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitFor([&] { return bus().failed > 0; }));
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; })) << "the host was not told";
  const uint64_t blocks = soak::blocksThisStream();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(soak::blocksThisStream(), blocks) << "blocks after the loss";
  const usbsim_counters counters = bus();
  std::printf(
      "[ observed ] every 5th transfer failing: %llu blocks, then nothing after %llu "
      "failed transfers; the host is told\n",
      static_cast<unsigned long long>(blocks), static_cast<unsigned long long>(counters.failed));
  const double ms = stop();
  std::printf("[ figure   ] StopHW after the stream stopped: %.0f ms\n", ms);
  expectNothingAfterStop();
  expectInOrderWithoutLoss(counters.failed);
  EXPECT_EQ(host().stop_requests, 1u);
}

// From the 10th transfer on nothing completes and the driver's loop runs
// on. The host hears 108 once, at the stall limit (1 s for these blocks);
// the driver's event loop then only wakes on its 1 s timeout, so StopHW
// takes up to that long. StartHW reopens the dongle, which streams until
// its own stall.
TEST_F(RealDriver, StalledTransfers) {
  use("stall_at = 10");
  open();
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitForBlocks(9));
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; })) << "the stall was not told";
  EXPECT_EQ(soak::blocksThisStream(), 9u);
  const int64_t silence = soak::silenceBeforeStopRequestMs();
  EXPECT_GE(silence, 950);
  EXPECT_LE(silence, 1500);  // a loaded machine wakes the watchdog late
  const double ms = stop();
  std::printf(
      "[ figure   ] 108 after %lld ms without a block; StopHW with stalled transfers: %.0f ms\n",
      static_cast<long long>(silence), ms);
  expectNothingAfterStop();
  expectInOrderWithoutLoss();
  EXPECT_EQ(host().stop_requests, 1u);
  ASSERT_GT(start(), 0);
  EXPECT_TRUE(waitForBlocks(9));
  stop();
}

}  // namespace
