// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Hosts that call from several threads, on the real Win32 panel: a data
// callback that reads the settings on every block while the UI thread (the
// panel's) stops and starts, a thread that tunes while the UI thread waits
// for it without dispatching messages, two threads starting and stopping
// together, a StopHW from inside the data callback, and a StartHW from
// inside a device switch's own notifications. Each of these is a
// deadlock or a crash when the plug-in gets it wrong, so every wait that
// could hang has a guard that names it and ends the run.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kTunedHz = 100000000;
constexpr int kPairsPerDefaultBlock = 32768;
constexpr DWORD kHangMs = 5000;
constexpr int kSettings = 11;

// A wait that does not end is a deadlock, which no scenario can recover
// from: the guard names it and ends the process after kHangMs.
class HangGuard {
 public:
  explicit HangGuard(const char* what)
      : what_(what),
        done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        watcher_(CreateThread(nullptr, 0, watch, this, 0, nullptr)) {}
  ~HangGuard() {
    SetEvent(done_);
    WaitForSingleObject(watcher_, INFINITE);
    CloseHandle(watcher_);
    CloseHandle(done_);
  }
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  static DWORD WINAPI watch(LPVOID self) {
    auto* guard = static_cast<HangGuard*>(self);
    if (WaitForSingleObject(guard->done_, kHangMs) == WAIT_OBJECT_0) return 0;
    std::fprintf(stderr, "\n%s did not return within %lu ms: deadlock\n", guard->what_,
                 static_cast<unsigned long>(kHangMs));
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 125);
    return 0;
  }

  const char* what_;
  HANDLE done_;
  HANDLE watcher_;
};

// A thread of the host's running one function; the UI thread waits for it
// as a host does, without dispatching messages.
template <typename Body>
class HostThread {
 public:
  explicit HostThread(Body body)
      : body_(body), thread_(CreateThread(nullptr, 0, run, this, 0, nullptr)) {}
  ~HostThread() {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;
  HANDLE handle() const { return thread_; }

 private:
  static DWORD WINAPI run(LPVOID self) {
    static_cast<HostThread*>(self)->body_();
    return 0;
  }
  Body body_;
  HANDLE thread_;
};

// Runs body(0) and body(1) on two host threads released together; the UI
// thread waits for both without dispatching messages.
template <typename Body>
void twoThreadsAtOnce(const char* what, Body body) {
  const HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto first = [&] {
    WaitForSingleObject(go, INFINITE);
    body(0);
  };
  auto second = [&] {
    WaitForSingleObject(go, INFINITE);
    body(1);
  };
  {
    HostThread<decltype(first)> a(first);
    HostThread<decltype(second)> b(second);
    SetEvent(go);
    HangGuard guard(what);
    const HANDLE both[] = {a.handle(), b.handle()};
    WaitForMultipleObjects(2, both, TRUE, INFINITE);
  }
  CloseHandle(go);
}

void streamContinuously(std::chrono::microseconds pause, uint32_t blocks_after_cancel = 0) {
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = pause;
  loop.blocks_after_cancel = blocks_after_cancel;
  fake::setReadLoop(loop);
}

// The host's data callback, calling back into the plug-in: every setting
// and the sample-rate index on each block, or StopHW on one block.
struct ReentrantHost {
  static const EntryPoints* api;
  static std::atomic<int> blocks;
  static std::atomic<int> failed_reads;
  static std::atomic<int> stop_on_block;  // 0: never
  static std::atomic<bool> stop_returned;
  static std::atomic<int> blocks_after_stop;
  static std::atomic<int64_t> stop_ms;

  static void reset(const EntryPoints& entry_points) {
    api = &entry_points;
    blocks = 0;
    failed_reads = 0;
    stop_on_block = 0;
    stop_returned = false;
    blocks_after_stop = 0;
    stop_ms = 0;
  }

  static void __cdecl readingSettings(int32_t count, int32_t, float, void*) {
    if (count < 0) return;
    ++blocks;
    char name[1024];
    char value[1024];
    for (int index = 0; index < kSettings; ++index) {
      if (api->ExtIoGetSetting(index, name, value) != 0) ++failed_reads;
    }
    if (api->ExtIoGetActualSrateIdx() != 3) ++failed_reads;  // the stored row stays
  }

  static void __cdecl stoppingInside(int32_t count, int32_t, float, void*) {
    if (count < 0) return;
    if (stop_returned) ++blocks_after_stop;
    if (++blocks != stop_on_block) return;
    const auto start = Clock::now();
    api->StopHW();
    stop_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    stop_returned = true;
  }
};
const EntryPoints* ReentrantHost::api = nullptr;
std::atomic<int> ReentrantHost::blocks{0};
std::atomic<int> ReentrantHost::failed_reads{0};
std::atomic<int> ReentrantHost::stop_on_block{0};
std::atomic<bool> ReentrantHost::stop_returned{false};
std::atomic<int> ReentrantHost::blocks_after_stop{0};
std::atomic<int64_t> ReentrantHost::stop_ms{0};

void waitForBlocks(int count) {
  HangGuard guard("waiting for the stream's blocks");
  while (ReentrantHost::blocks < count) Sleep(0);
}

class ThreadsTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    ReentrantHost::reset(api());
  }
};

// The worker, inside the callback, reads controls of the panel while the
// panel's own thread waits in StopHW for the worker.
TEST_F(ThreadsTest, CallbackReadsTheSettingsWhileTheUiThreadStopsAndStarts) {
  constexpr auto kBlockPeriod = std::chrono::milliseconds(20);
  constexpr auto kStopLimit = kBlockPeriod + std::chrono::milliseconds(50);
  streamContinuously(kBlockPeriod);
  ASSERT_TRUE(initAndOpen());
  api().SetCallback(&ReentrantHost::readingSettings);
  Clock::duration longest{};
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(api().StartHW(kTunedHz), kPairsPerDefaultBlock);
    waitForBlocks(ReentrantHost::blocks + 1);
    const auto start = Clock::now();
    {
      HangGuard guard("StopHW while the callback reads the settings");
      api().StopHW();
    }
    longest = std::max(longest, Clock::now() - start);
    pumpMessages();
  }
  EXPECT_LE(longest, kStopLimit)
      << "longest StopHW: "
      << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
  EXPECT_EQ(ReentrantHost::failed_reads, 0);
}

// One host tunes from threads that are not its UI thread, and a UI thread
// may be waiting for such a thread without dispatching messages. The lock
// label still shows the last tuning once the UI thread dispatches again.
TEST_F(ThreadsTest, ThreadTuningWhileTheUiThreadWaitsForIt) {
  streamContinuously(std::chrono::microseconds(500));
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  ASSERT_EQ(api().StartHW(kTunedHz), kPairsPerDefaultBlock);
  pumpMessages();

  struct Results {
    int64_t refused = 0, tuned = 0, refused_again = 0;
    int failed_reads = 0;
  } results;
  const EntryPoints& entry = api();
  auto tuner = [&] {
    fake::scriptResult("rtlsdr_set_center_freq", -1);
    results.refused = entry.SetHWLO64(105000000);
    char name[1024];
    char value[1024];
    for (int index = 0; index < kSettings; ++index) {
      if (entry.ExtIoGetSetting(index, name, value) != 0) ++results.failed_reads;
    }
    results.tuned = entry.SetHWLO64(106000000);
    fake::scriptResult("rtlsdr_set_center_freq", -1);
    results.refused_again = entry.SetHWLO64(107000000);
  };
  {
    HostThread<decltype(tuner)> thread(tuner);
    const DWORD waited = WaitForSingleObject(thread.handle(), 1000);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the tuning thread did not finish within 1 s";
    // Lets a thread stuck on the panel go before it is joined.
    for (int i = 0; i < 500 && WaitForSingleObject(thread.handle(), 10) != WAIT_OBJECT_0; ++i)
      pumpMessages();
  }
  EXPECT_EQ(results.refused, -1);
  EXPECT_EQ(results.tuned, 0);
  EXPECT_EQ(results.refused_again, -1);
  EXPECT_EQ(results.failed_reads, 0);
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL NOT LOCKED");
  api().StopHW();
}

// Two threads start at once, then two stop at once, twenty times: one start
// wins and the other is refused, both stops return once the stream has
// ended, and the panel's lists are enabled again at the end.
TEST_F(ThreadsTest, TwoThreadsStartingAndStopping) {
  streamContinuously(std::chrono::microseconds(500));
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  const EntryPoints& entry = api();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    int answers[2] = {0, 0};
    twoThreadsAtOnce("two StartHW at once", [&](int i) { answers[i] = entry.StartHW(kTunedHz); });
    const int started =
        (answers[0] == kPairsPerDefaultBlock) + (answers[1] == kPairsPerDefaultBlock);
    const int refused = (answers[0] == -1) + (answers[1] == -1);
    EXPECT_EQ(started, 1) << answers[0] << ", " << answers[1];
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(fake::waitUntilRunning(std::chrono::milliseconds(kHangMs)));
    twoThreadsAtOnce("two StopHW at once", [&](int) { entry.StopHW(); });
    EXPECT_EQ(fake::loopStats().loops_active, 0u) << "a read loop outlived both StopHW";
    pumpMessages();
  }
  EXPECT_EQ(fake::loopStats().loops_started, 20u) << "one stream per round";
  EXPECT_TRUE(panel.isEnabled(IDC_DEVICE_LIST));
  EXPECT_TRUE(panel.isEnabled(IDC_BUFFER_SIZE_LIST));
}

// A host that stops from inside its data callback: that StopHW returns at
// once, no block comes after the callback returns (though the driver still
// completes transfers in flight), the host's own StopHW later ends the
// stream, and StartHW then streams again.
TEST_F(ThreadsTest, StopHWInsideTheDataCallback) {
  streamContinuously(std::chrono::microseconds(500), 3);
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  api().SetCallback(&ReentrantHost::stoppingInside);
  ReentrantHost::stop_on_block = 3;
  ASSERT_EQ(api().StartHW(kTunedHz), kPairsPerDefaultBlock);
  {
    HangGuard guard("StopHW inside the data callback");
    while (!ReentrantHost::stop_returned) Sleep(1);
  }
  EXPECT_LT(ReentrantHost::stop_ms, 1000);
  EXPECT_TRUE(fake::waitUntilNoLoop(std::chrono::milliseconds(kHangMs)))
      << "the read loop did not end";
  EXPECT_EQ(api().StartHW(kTunedHz), -1) << "the stream is held until the host's StopHW";
  {
    HangGuard guard("the host's StopHW after the callback's");
    api().StopHW();
  }
  EXPECT_EQ(ReentrantHost::blocks_after_stop, 0);
  pumpMessages();
  EXPECT_TRUE(panel.isEnabled(IDC_DEVICE_LIST));

  ReentrantHost::reset(api());
  ASSERT_EQ(api().StartHW(kTunedHz), kPairsPerDefaultBlock);
  waitForBlocks(5);
  HangGuard guard("StopHW after the restart");
  api().StopHW();
}

// A host that starts the stream from inside the notifications of a device
// switch the user makes on the panel (100, then 136), on the panel's own
// thread: the first start streams from the new dongle, the second answers
// -1 for the running worker. From another thread during the switch, both
// are refused.
struct SwitchingHost {
  static const EntryPoints* api;
  static bool from_another_thread;
  static std::vector<int> answers;
  static void __cdecl callback(int32_t count, int32_t status, float, void*) {
    if (count >= 0 || (status != 100 && status != 136)) return;
    int answer = 0;
    if (from_another_thread) {
      HostThread other([&] { answer = api->StartHW64(kTunedHz); });
    } else {
      answer = api->StartHW64(kTunedHz);
    }
    answers.push_back(answer);
  }
};
const EntryPoints* SwitchingHost::api = nullptr;
bool SwitchingHost::from_another_thread = false;
std::vector<int> SwitchingHost::answers;

TEST_F(ThreadsTest, StartHwInsideADeviceSwitchsNotificationsOnItsThread) {
  for (bool another : {false, true}) {
    SCOPED_TRACE(another ? "another thread" : "the panel's thread");
    api().CloseHW();
    fake::setDongleCount(2);
    fake::ReadLoopScript loop;
    loop.end = fake::LoopEnd::kContinuous;
    loop.continuous_pause = std::chrono::microseconds(200);
    fake::setReadLoop(loop);
    PanelWindow panel = initAndOpen();
    ASSERT_TRUE(panel);
    SwitchingHost::api = &api();
    SwitchingHost::from_another_thread = another;
    SwitchingHost::answers.clear();
    api().SetCallback(&SwitchingHost::callback);
    {
      HangGuard guard("a device switch whose host starts the stream");
      ASSERT_TRUE(panel.selectRow(IDC_DEVICE_LIST, 1));
    }
    if (another) {
      EXPECT_EQ(SwitchingHost::answers, (std::vector<int>{-1, -1}));
    } else {
      EXPECT_EQ(SwitchingHost::answers, (std::vector<int>{kPairsPerDefaultBlock, -1}));
      EXPECT_TRUE(fake::waitUntilRunning(std::chrono::milliseconds(kHangMs)));
    }
    {
      HangGuard guard("StopHW after the switch");
      api().StopHW();
    }
    pumpMessages();
    EXPECT_TRUE(panel.isEnabled(IDC_DEVICE_LIST));
    api().SetCallback(&HostLog::callback);
  }
}

}  // namespace
}  // namespace wine_harness
