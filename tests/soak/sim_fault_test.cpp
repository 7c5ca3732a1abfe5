// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Faults of a real-looking dongle, injected through the simulated one and
// met by the plug-in as a host meets them: unplugged while streaming for a
// moment, for longer, fifty times over and right at the start, transfers
// that stall, a host that holds a block past the stall limit, a StopHW
// while the plug-in reopens, a lost dongle found again while the host does
// not stop, a dongle that cannot be opened at OpenHW or at a device switch
// because another program holds it, a failing buffer reset, short
// transfers, and a conversion buffer that cannot be allocated. The dongle
// numbers its transfers, so every case also checks that no block reached
// the host twice, out of order, or not at all when it should have. Nothing
// here may hang: every wait has a deadline.
//
// Leaves out the fake driver's scripted faults (lost cancels, deliveries
// after a cancel, no-data deliveries), which the plug-in's unit tests cover.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "core/headless/headless_message_box.h"
#include "dongle/dongle.h"
#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "panel/headless/headless_panel_controls.h"
#include "registry.h"
#include "stream/streaming.h"
#include "stream_audit.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Clock = std::chrono::steady_clock;
namespace sim = brastovina::sim;

constexpr int64_t kTunedHz = 100000000;
using testing_support::kPromptly;
constexpr const char* kBlocks16KiB = "4";  // buffer-size row

class SimFault : public ::testing::Test {
 protected:
  void SetUp() override {
    extio::resetPlugin();
    core::headless::clearMessageBoxes();
    driver_at_start_ = soak::driverCounts();
    host_at_start_ = soak::hostCounts();
  }

  void TearDown() override {
    soak::stopInsideStopRequest(nullptr);
    StopHW();
    CloseHW();
    for (rtlsdr_dev_t* dev : held_) rtlsdr_close(dev);
    stream::setSampleAllocator(nullptr);
    extio::resetPlugin();
  }

  void use(sim::FaultConfig faults, std::size_t dongles = 1) {
    sim::Config config = sim::defaultConfig();
    while (config.dongles.size() < dongles) {
      sim::DongleConfig another = config.dongles.front();
      another.serial = "0000000" + std::to_string(config.dongles.size() + 1);
      config.dongles.push_back(another);
    }
    faults.sequence = true;
    short_every_ = faults.short_every;
    config.faults = faults;
    ASSERT_TRUE(sim::Registry::instance().configure(config)) << "a dongle is still open";
  }

  void initAndOpen(bool u8_mode = false) {
    ExtIoSetSetting(5, kBlocks16KiB);
    if (u8_mode) ExtIoSDRInfo(7, 0, nullptr);
    SetCallback(soak::onHostBlock);
    char name[16];
    char model[16];
    int type = 0;
    ASSERT_TRUE(InitHW(name, model, &type));
    ASSERT_TRUE(OpenHW());
  }

  int start() {
    soak::beginStream(white_box::blockBytes(), white_box::u8Mode(), short_every_);
    return StartHW64(kTunedHz);
  }

  // Starts as a host retries while the dongle is away: each refused start
  // shows the open error; true once one streams.
  bool startOnceBack() {
    return waitFor([&] {
      core::headless::clearMessageBoxes();
      if (start() == 8192) return true;
      EXPECT_THAT(core::headless::messageBoxes(), ElementsAre("Couldn't open device!"));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return false;
    });
  }

  // One dongle, pulled out `after_ms` into each handle's stream for `for_ms`.
  void useUnplugged(uint32_t after_ms, uint32_t for_ms) {
    sim::FaultConfig faults;
    faults.unplug_after_ms = after_ms;
    faults.unplug_for_ms = for_ms;
    use(faults);
  }

  panel::headless::HeadlessPanelControls& panel() {
    auto* dialog = panel::headless::HeadlessPanelControls::current();
    if (!dialog) {
      ADD_FAILURE() << "no panel";
      static panel::headless::HeadlessPanelControls none;
      return none;
    }
    return *dialog;
  }

  // What the driver delivered and the host received during this test.
  soak::DriverCounts driver() const { return soak::driverCountsSince(driver_at_start_); }
  soak::HostCounts host() const { return soak::hostCountsSince(host_at_start_); }

  // Every whole block the driver delivered reached the host once, in order.
  void expectEveryBlockOnceInOrder() {
    const soak::DriverCounts d = driver();
    const soak::HostCounts h = host();
    SCOPED_TRACE(soak::describe(d, h));
    EXPECT_EQ(h.blocks, d.whole_blocks);
    EXPECT_EQ(h.missing, 0u);
    EXPECT_EQ(h.repeated_or_reordered, 0u);
    EXPECT_EQ(h.wrong_size, 0u);
  }

  template <typename Condition>
  static bool waitFor(Condition condition) {
    return soak::waitUntil(condition, kPromptly);
  }
  bool waitForStreamBlocks(uint64_t count) {
    return waitFor([&] { return soak::blocksThisStream() >= count; });
  }
  // The driver's read loop has returned (it ends by itself on a loss).
  bool waitForLoopEnd() {
    return waitFor([&] { return driver().loops_ended == driver().loops; });
  }

  std::vector<rtlsdr_dev_t*> held_;  // opened by the test itself, as another program would

 private:
  soak::DriverCounts driver_at_start_;
  soak::HostCounts host_at_start_;
  uint32_t short_every_ = 0;
};

// Pulled out and back at once, every 500 ms: each time the plug-in reopens
// the dongle and runs the loop again by itself. The host hears nothing, and
// every block the driver delivered reached it once, in order.
TEST_F(SimFault, ABriefUnplugIsMendedAndEveryBlockArrives) {
  sim::FaultConfig faults;
  faults.unplug_after_ms = 500;
  use(faults);
  initAndOpen();
  ASSERT_EQ(start(), 8192);
  ASSERT_TRUE(waitFor([&] { return driver().loops >= 4; })) << "no resume after three unplugs";
  const uint64_t blocks = host().blocks;
  ASSERT_TRUE(waitFor([&] { return host().blocks > blocks + 5; })) << "no blocks after the resumes";
  StopHW();
  EXPECT_EQ(host().notifications, 0u);
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
  expectEveryBlockOnceInOrder();
}

constexpr int64_t kStallLimitMs = 1000;  // 16 KiB blocks at 2.4 MS/s
// How late a loaded machine or a sanitizer may make the watchdog's wakeup.
constexpr int64_t kLateByMs = 500;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPlainBuild = false;
#else
constexpr bool kPlainBuild = true;
#endif

// Pulled out for 2.5 s: the reopens fail for the stall limit, the host is
// told once (108) and the panel shows the loss. The stream is held until
// StopHW; StartHW without the dongle answers -1 with the open error, and
// once it is back StartHW reopens it with the live settings and streams.
TEST_F(SimFault, AnUnplugIsToldOnceAndStartHwReopensTheDongleOnceBack) {
  useUnplugged(300, 2500);
  initAndOpen();
  ASSERT_EQ(ExtIoSetSrate(5), 0);  // 1440000 Hz, live on the panel
  ASSERT_EQ(start(), 8192);
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; })) << "the loss was not told";
  EXPECT_GE(soak::silenceBeforeStopRequestMs(), 0);
  EXPECT_LE(soak::silenceBeforeStopRequestMs(), kStallLimitMs + kLateByMs);
  panel().dispatchMessages();  // the loss was posted from the stream's thread
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
  const uint64_t blocks = host().blocks;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(host().blocks, blocks) << "blocks after the loss";
  EXPECT_EQ(host().stop_requests, 1u);

  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_FALSE(panel().isEnabled(IDC_DEVICE_LIST));
  StopHW();
  EXPECT_TRUE(panel().isEnabled(IDC_DEVICE_LIST));
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_THAT(core::headless::messageBoxes(), ElementsAre("Couldn't open device!"));
  panel().dispatchMessages();
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");

  // Back 2.8 s after the start, when a start first succeeds; the new handle
  // is pulled again 300 ms after its first read, which leaves time for a few
  // blocks.
  const uint64_t told = host().notifications;
  ASSERT_TRUE(startOnceBack()) << "not back";
  ASSERT_TRUE(waitForStreamBlocks(5));
  StopHW();
  EXPECT_EQ(host().notifications, told + 1) << "a reopen tells 100, as a switch does";
  EXPECT_EQ(GetHWSR(), 1440000);
  EXPECT_EQ(GetHWLO64(), kTunedHz);
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(host().stop_requests, 1u);
  CloseHW();
  expectEveryBlockOnceInOrder();
}

// Transfers stop completing 300 ms into each handle's stream; the loop runs
// on. The host is told at the stall limit and stops from inside that call;
// its own StopHW then waits at most for the driver's 1 s event timeout.
// StartHW reopens the dongle and streams.
TEST_F(SimFault, AStallIsToldAtTheLimitAndTheHostStopsFromInside) {
  sim::FaultConfig faults;
  faults.stall_after_ms = 300;
  use(faults);
  soak::stopInsideStopRequest(StopHW);
  initAndOpen();
  ASSERT_EQ(start(), 8192);
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; })) << "the stall was not told";
  EXPECT_GE(soak::silenceBeforeStopRequestMs(), kStallLimitMs - 50) << "told too soon";
  EXPECT_LE(soak::silenceBeforeStopRequestMs(), kStallLimitMs + kLateByMs);
  panel().dispatchMessages();
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
  const Clock::time_point stop = Clock::now();
  StopHW();
  EXPECT_LT(Clock::now() - stop, std::chrono::milliseconds(1000 + kLateByMs));
  soak::stopInsideStopRequest(nullptr);

  ASSERT_EQ(start(), 8192);
  ASSERT_TRUE(waitForStreamBlocks(5));
  StopHW();
  EXPECT_EQ(host().stop_requests, 1u);
  expectEveryBlockOnceInOrder();
}

// Fifty cycles of a dongle pulled out 20 ms into every handle's stream and
// back at once: the resumes are spent within 100 ms, the host is told once
// per cycle and stops, and StartHW reopens the dongle. Nothing hangs, no
// block goes astray, and memory stays flat.
TEST_F(SimFault, FiftyUnplugCyclesAreEachToldOnceAndRecovered) {
  sim::FaultConfig faults;
  faults.unplug_after_ms = 20;
  use(faults);
  initAndOpen();
  soak::Memory after_warm_up;
  for (int cycle = 0; cycle < 50; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    if (cycle == 10) after_warm_up = soak::memory();
    ASSERT_EQ(start(), 8192);
    ASSERT_TRUE(waitFor([&] { return host().stop_requests == static_cast<uint64_t>(cycle) + 1; }));
    StopHW();
  }
  const soak::Memory at_end = soak::memory();
  CloseHW();
  EXPECT_EQ(host().stop_requests, 50u);
  expectEveryBlockOnceInOrder();
  // A sanitizer's own bookkeeping grows the process; its leak check at exit
  // stands in for this.
  if (kPlainBuild) {
    EXPECT_LT(at_end.rss_kib - after_warm_up.rss_kib, 512) << "memory grows with the cycles";
  }
}

// A host that holds one block for 1.5 s, longer than the stall limit (a
// disk that stalls, a debugger break): the driver waits for it, and when it
// returns the stream goes on, with nothing told and no reopen.
TEST_F(SimFault, AHostThatHoldsABlockLongerThanTheLimitKeepsItsStream) {
  use({});
  initAndOpen();
  ASSERT_EQ(start(), 8192);
  ASSERT_TRUE(waitForStreamBlocks(5));
  soak::holdNextBlock(std::chrono::milliseconds(1500));
  ASSERT_TRUE(waitFor([] { return soak::holdEnded(); }));
  const uint64_t blocks = soak::blocksThisStream();
  ASSERT_TRUE(waitFor([&] { return soak::blocksThisStream() > blocks + 20; }))
      << "the stream did not go on after the host returned";
  StopHW();
  EXPECT_EQ(host().stop_requests, 0u);
  EXPECT_EQ(driver().loops, 1u) << "the loop was cancelled and run again";
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
  const soak::DriverCounts d = driver();
  const soak::HostCounts h = host();
  EXPECT_EQ(h.blocks, d.whole_blocks);
  EXPECT_EQ(h.repeated_or_reordered, 0u);
}

// Pulled out for 1.5 s and StopHW while the plug-in still tries to reopen
// it: the dongle is left lost, so StartHW answers -1 with the open error
// while it is away and reopens it and streams once it is back.
TEST_F(SimFault, StopHwDuringTheReopensLeavesTheDongleForStartHwToReopen) {
  useUnplugged(200, 1500);
  initAndOpen();
  ASSERT_EQ(start(), 8192);
  ASSERT_TRUE(waitForLoopEnd());
  ASSERT_TRUE(waitFor([&] { return driver().loops == 1 && dongle::isLost(); }));
  StopHW();
  EXPECT_TRUE(dongle::isLost());
  ASSERT_TRUE(startOnceBack()) << "not back";
  ASSERT_TRUE(waitForStreamBlocks(5));
  StopHW();
  expectEveryBlockOnceInOrder();
}

// A host that ignores 108: pulled out for 1.5 s, the dongle is told lost,
// looked for, and once it is back the stream goes on by itself with the
// lock shown again.
TEST_F(SimFault, ALostDongleIsFoundAgainWithoutTheHost) {
  useUnplugged(200, 1500);
  initAndOpen();
  ASSERT_EQ(start(), 8192);
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; })) << "the loss was not told";
  panel().dispatchMessages();
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "DEVICE LOST");
  const uint64_t at_loss = host().blocks;
  ASSERT_TRUE(waitFor([&] { return host().blocks > at_loss + 5; })) << "not found again";
  EXPECT_TRUE(waitFor([&] {
    panel().dispatchMessages();
    return panel().text(IDC_LOCK_LABEL) == "PLL LOCKED";
  }));
  EXPECT_EQ(GetHWLO64(), kTunedHz);
  StopHW();
  CloseHW();
  expectEveryBlockOnceInOrder();
}

TEST_F(SimFault, UnplugRightAtTheStart) {
  sim::FaultConfig faults;
  faults.unplug_after_ms = 1;
  use(faults);
  initAndOpen();
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitFor([&] { return host().stop_requests > 0; }));
  ASSERT_TRUE(waitForLoopEnd());
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  StopHW();
  CloseHW();
  EXPECT_EQ(host().stop_requests, 1u);
  expectEveryBlockOnceInOrder();
}

TEST_F(SimFault, DeviceSwitchToADongleInUseFailsAndARetryWorks) {
  use({}, 2);
  initAndOpen();
  // Another program holds the second dongle.
  rtlsdr_dev_t* other = nullptr;
  ASSERT_EQ(rtlsdr_open(&other, 1), 0);
  held_.push_back(other);

  const uint64_t told = host().notifications;
  ASSERT_TRUE(panel().userSelect(IDC_DEVICE_LIST, 1));
  EXPECT_THAT(core::headless::messageBoxes(), ElementsAre("Couldn't open device!"));
  EXPECT_EQ(host().notifications, told) << "the host was told of a failed switch";
  EXPECT_FALSE(dongle::isOpen());
  // Without a device: what needs one answers -1 or 0, the rest goes on.
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  EXPECT_EQ(SetHWLO64(kTunedHz), -1);
  EXPECT_EQ(GetHWSR(), 0);
  EXPECT_EQ(ExtIoSetSrate(2), 0);
  EXPECT_TRUE(panel().userType(IDC_SAMPLE_RATE_LIST, "1000000"));
  EXPECT_EQ(panel().text(IDC_SAMPLE_RATE_LIST), "1000000");

  // The other program lets go; picking the row again retries the switch.
  ASSERT_EQ(rtlsdr_close(other), 0);
  held_.clear();
  const uint64_t before_retry = host().notifications;
  ASSERT_TRUE(panel().userSelect(IDC_DEVICE_LIST, 1));
  EXPECT_TRUE(dongle::isOpen());
  EXPECT_EQ(host().notifications, before_retry + 2) << "a switch tells the host 100 and 136";
  EXPECT_EQ(GetHWSR(), 1000000);
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitForStreamBlocks(5));
  StopHW();
  expectEveryBlockOnceInOrder();
}

TEST_F(SimFault, OpenFailureAtOpenHwAndTheNextOpen) {
  sim::FaultConfig faults;
  faults.open_error = -3;
  use(faults);
  SetCallback(soak::onHostBlock);
  char name[16];
  char model[16];
  int type = 0;
  ASSERT_TRUE(InitHW(name, model, &type));
  EXPECT_FALSE(OpenHW());
  EXPECT_THAT(core::headless::messageBoxes(), ElementsAre("Couldn't open device!"));
  EXPECT_FALSE(dongle::isOpen());
  EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
  EXPECT_EQ(StartHW64(kTunedHz), -1);
  StopHW();

  use({});
  ASSERT_TRUE(OpenHW());
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitForStreamBlocks(3));
  StopHW();
  expectEveryBlockOnceInOrder();
}

TEST_F(SimFault, FailedBufferResetStartsNothing) {
  sim::FaultConfig faults;
  faults.reset_error = -1;
  use(faults);
  initAndOpen();
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(start(), -1);
  EXPECT_EQ(driver().loops, 0u);
  EXPECT_FALSE(white_box::streamHeld());
  EXPECT_EQ(white_box::conversionBuffer(), nullptr);
  EXPECT_TRUE(panel().isEnabled(IDC_DEVICE_LIST));
  StopHW();
  CloseHW();

  use({});
  ASSERT_TRUE(OpenHW());
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitForStreamBlocks(3));
  StopHW();
  expectEveryBlockOnceInOrder();
}

TEST_F(SimFault, ShortTransfersNeverReachTheHost) {
  struct Case {
    uint32_t short_every;
    uint32_t short_bytes;
  };
  const Case cases[] = {{3, 0}, {7, 512}, {2, 4}, {5, 16384 - 512}, {1, 0}};
  for (const Case& c : cases) {
    for (bool u8_mode : {false, true}) {
      SCOPED_TRACE("every " + std::to_string(c.short_every) + " short, " +
                   std::to_string(c.short_bytes) + " bytes" + (u8_mode ? ", 8-bit" : ", 16-bit"));
      extio::resetPlugin();
      sim::FaultConfig faults;
      faults.short_every = c.short_every;
      faults.short_bytes = c.short_bytes;
      faults.pacing = false;
      use(faults);
      const soak::DriverCounts before = driver();
      initAndOpen(u8_mode);
      ASSERT_GT(start(), 0);
      ASSERT_TRUE(waitFor([&] {
        const soak::DriverCounts d = driver();
        return d.whole_blocks + d.other_deliveries >=
               before.whole_blocks + before.other_deliveries + 60;
      }));
      StopHW();
      CloseHW();
      EXPECT_GT(driver().other_deliveries, before.other_deliveries) << "no short transfer came";
      if (c.short_every > 1) {
        EXPECT_GT(host().expected_gaps, 0u);
      }
      expectEveryBlockOnceInOrder();
    }
  }
}

int16_t* noSamples(std::size_t) { return nullptr; }

TEST_F(SimFault, ConversionBufferThatCannotBeAllocated) {
  use({});
  initAndOpen();
  stream::setSampleAllocator(noSamples);
  EXPECT_EQ(start(), -1);
  EXPECT_THAT(core::headless::messageBoxes(), ElementsAre("Couldn't allocate buffer!"));
  EXPECT_EQ(driver().loops, 0u);
  StopHW();
  stream::setSampleAllocator(nullptr);
  ASSERT_GT(start(), 0);
  ASSERT_TRUE(waitForStreamBlocks(3));
  StopHW();
  expectEveryBlockOnceInOrder();
}

}  // namespace
