// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The wine suite's main: sets the process up as a host does (the common
// controls registered), starts the message-box watcher and a time limit per
// scenario, then runs the scenarios.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "harness.h"

namespace {

constexpr auto kScenarioLimit = std::chrono::seconds(30);

// A scenario that runs past its limit stops the whole run with its name, so
// a hang shows as a failure instead of a stalled CI job. The watch's state
// is never freed: its thread waits on it until the process ends, after
// gtest has deleted the listener.
class ScenarioTimeLimit : public ::testing::EmptyTestEventListener {
 public:
  ScenarioTimeLimit() {
    std::thread([watch = watch_] { run(*watch); }).detach();
  }

  void OnTestStart(const ::testing::TestInfo& test) override {
    std::lock_guard<std::mutex> lock(watch_->mutex);
    watch_->name = std::string(test.test_suite_name()) + "." + test.name();
    watch_->deadline = std::chrono::steady_clock::now() + kScenarioLimit;
    ++watch_->scenario;
    watch_->changed.notify_all();
  }

  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard<std::mutex> lock(watch_->mutex);
    ++watch_->scenario;
    watch_->changed.notify_all();
  }

 private:
  struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    std::string name;
    std::chrono::steady_clock::time_point deadline;
    unsigned scenario = 0;  // odd while a scenario runs
  };

  static void run(Watch& watch) {
    std::unique_lock<std::mutex> lock(watch.mutex);
    for (;;) {
      watch.changed.wait(lock, [&] { return watch.scenario % 2 == 1; });
      const unsigned running = watch.scenario;
      if (watch.changed.wait_until(lock, watch.deadline, [&] { return watch.scenario != running; }))
        continue;
      std::fprintf(stderr, "\n%s ran longer than %lld s: stopping the run\n", watch.name.c_str(),
                   static_cast<long long>(kScenarioLimit.count()));
      std::fflush(stderr);
      TerminateProcess(GetCurrentProcess(), 124);
    }
  }

  Watch* watch_ = new Watch;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The slider and up-down classes the panel's template uses.
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  if (!InitCommonControlsEx(&classes)) {
    std::fprintf(stderr, "InitCommonControlsEx failed\n");
    return 1;
  }

  wine_harness::startMessageBoxWatcher();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScenarioTimeLimit);
  return RUN_ALL_TESTS();
}
