// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "plugin_fixture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/headless/headless_message_box.h"
#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"

namespace testing_support {
namespace {

// Far longer than any call a test makes should take.
constexpr auto kHangLimit = std::chrono::seconds(5);

}  // namespace

// The watcher starts inside the initialiser list. That works because watcher_ is declared last, so
// the mutex, the condition variable and done_ already exist when watch() runs.
HangGuard::HangGuard(std::string what) : what_(std::move(what)), watcher_([this] { watch(); }) {}

HangGuard::~HangGuard() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  // The lock is released before this point; joining while holding it would deadlock, as watch()
  // needs the mutex to wake up.
  done_changed_.notify_all();
  watcher_.join();
}

void HangGuard::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns done_ as it stands at the end, so false means the limit passed with the call still
  // running. A guard that finished before the wait began is noticed at once.
  if (!done_changed_.wait_for(lock, kHangLimit, [this] { return done_; })) {
    std::fprintf(stderr, "%s did not return within %lld s\n", what_.c_str(),
                 static_cast<long long>(kHangLimit.count()));
    std::abort();
  }
}

std::vector<std::string> ifStageWrites(int handle, const std::vector<int>& gains_tenth_db) {
  std::vector<std::string> writes;
  for (std::size_t i = 0; i < gains_tenth_db.size(); ++i) {
    // Stages count from 1: for handle 0 and a first gain of -30 the text is
    // "rtlsdr_set_tuner_if_gain(0, 1, -30)".
    writes.push_back("rtlsdr_set_tuner_if_gain(" + std::to_string(handle) + ", " +
                     std::to_string(i + 1) + ", " + std::to_string(gains_tenth_db[i]) + ")");
  }
  return writes;
}

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::mutex PluginFixture::mutex_;
std::vector<int32_t> PluginFixture::notifications_;
std::vector<ReceivedBlock> PluginFixture::blocks_;

void PluginFixture::SetUp() {
  fake::reset();
  freshModule();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    notifications_.clear();
    blocks_.clear();
  }
  SetCallback(&onHostCallback);
}

void PluginFixture::TearDown() {
  StopHW();
  CloseHW();
  extio::resetPlugin();
  // Two control calls at once interleave their register writes in the real driver.
  EXPECT_EQ(fake::controlCallOverlapCount(), 0u)
      << "driver control calls overlapped, first: "
      << ::testing::PrintToString(fake::controlCallOverlaps());
}

void PluginFixture::reload() {
  freshModule();
  SetCallback(&onHostCallback);
}

// What a new load of the module starts with: the plug-in's record, and what
// the headless back ends keep for tests beside it.
void PluginFixture::freshModule() {
  extio::resetPlugin();
  core::headless::clearMessageBoxes();
  panel::headless::HeadlessPanelControls::clearCreationFailure();
}

void PluginFixture::useTwoDongles() {
  fake::Dongle first;
  first.gains_tenth_db = std::vector<int>{0, 50, 100};
  fake::Dongle second;
  second.name = "Second dongle";
  second.tuner = RTLSDR_TUNER_R828D;
  second.serial = "00000002";
  second.gains_tenth_db = std::vector<int>{-10, 20, 100, 197, 300};
  fake::setDongles({first, second});
}

void PluginFixture::initAndOpen() {
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  ASSERT_TRUE(InitHW(name, model, &type));
  ASSERT_TRUE(OpenHW());
}

panel::headless::HeadlessPanelControls& PluginFixture::panel() {
  auto* dialog = panel::headless::HeadlessPanelControls::current();
  if (!dialog) {
    // A reference must be returned, so after the failure is recorded the test goes on with an
    // empty panel instead of a null one.
    ADD_FAILURE() << "no panel";
    static panel::headless::HeadlessPanelControls none;
    return none;
  }
  return *dialog;
}

std::vector<int32_t> PluginFixture::notifications() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return notifications_;
}

void PluginFixture::clearNotifications() {
  std::lock_guard<std::mutex> lock(mutex_);
  notifications_.clear();
}

std::vector<ReceivedBlock> PluginFixture::blocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_;
}

std::size_t PluginFixture::blockCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return blocks_.size();
}

const std::vector<std::string>& PluginFixture::messageBoxes() const {
  return core::headless::messageBoxes();
}

void PluginFixture::storeSetting(Setting setting, int32_t value) {
  ExtIoSetSetting(setting, std::to_string(value).c_str());
}

int32_t PluginFixture::gainStepCount() {
  int32_t count = 0;
  float gain_db = 0;
  while (GetAttenuators(count, &gain_db) == 0) ++count;
  return count;
}

int32_t PluginFixture::hostGainTenthDb() {
  float gain_db = 0;
  if (GetAttenuators(GetActualAttIdx(), &gain_db) != 0) return INT32_MIN;
  return static_cast<int32_t>(std::lround(gain_db * 10));
}

// A negative count marks a notification, with its code in `status`; anything else is a data block.
// At most 64 bytes are copied, so a count of 512 keeps 64, and null data leaves the head empty.
void PluginFixture::onHostCallback(int32_t count, int32_t status, float, void* data) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count < 0) {
    notifications_.push_back(status);
    return;
  }
  ReceivedBlock block;
  block.count = count;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (bytes) block.head.assign(bytes, bytes + std::min<int32_t>(count, 64));
  block.thread = std::this_thread::get_id();
  blocks_.push_back(std::move(block));
}

}  // namespace testing_support
