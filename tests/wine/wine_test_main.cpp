// The wine suite's main: sets the process up as a host does (the common
// controls registered), starts the message-box watcher and a time limit per
// scenario, then runs the scenarios.
//
// With --without-common-controls it does not register the controls and runs
// only the WithoutCommonControls scenarios, which need a process where
// comctl32 was never loaded; by default those are left out. comctl32 is
// therefore loaded at run time, never linked.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "harness.h"

namespace {

constexpr auto kScenarioLimit = std::chrono::seconds(30);
constexpr char kWithoutControlsFlag[] = "--without-common-controls";
constexpr char kWithoutControlsSuite[] = "WithoutCommonControls.*";

bool registerCommonControls() {
  const HMODULE comctl32 = LoadLibraryW(L"comctl32.dll");
  if (!comctl32) return false;
  using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = reinterpret_cast<InitFunction>(
      reinterpret_cast<void*>(GetProcAddress(comctl32, "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  return init && init(&classes);
}

// A scenario that runs past its limit stops the whole run with its name, so
// a hang shows as a failure instead of a stalled CI job. The watch's state
// is never freed: its thread waits on it until the process ends, after
// gtest has deleted the listener.
class ScenarioTimeLimit : public ::testing::EmptyTestEventListener {
 public:
  ScenarioTimeLimit() { std::thread([watch = watch_] { run(*watch); }).detach(); }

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
      if (watch.changed.wait_until(lock, watch.deadline, [&] { return watch.scenario != running; })) continue;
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
  bool without_controls = false;
  for (int i = 1; i < argc; ++i) without_controls |= std::strcmp(argv[i], kWithoutControlsFlag) == 0;

  std::string filter = GTEST_FLAG_GET(filter);
  if (without_controls) {
    filter = kWithoutControlsSuite;
  } else {
    filter += (filter.find('-') == std::string::npos ? "-" : ":") + std::string(kWithoutControlsSuite);
    if (!registerCommonControls()) {
      std::fprintf(stderr, "InitCommonControlsEx failed\n");
      return 1;
    }
  }
  GTEST_FLAG_SET(filter, filter);

  wine_harness::startMessageBoxWatcher();
  ::testing::UnitTest::GetInstance()->listeners().Append(new ScenarioTimeLimit);
  return RUN_ALL_TESTS();
}
