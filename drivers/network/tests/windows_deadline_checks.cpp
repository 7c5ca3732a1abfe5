// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The Windows edition's waits, through rtlsdr.dll's own functions, on the
// hostile server that run_hostile_check.sh started natively and names in
// BRASTOVINA_REMOTE_SERVERS (one that trickles, or one silent after its
// greeting; it serves each test's client in turn). Every call returns,
// with the result its bound gives; durations are printed, and the bounds
// are checked with 2 s to spare.
#include <rtl-sdr.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kHangGuard = std::chrono::seconds(20);
constexpr double kMarginSeconds = 2;
constexpr double kResetLimitSeconds = 0.3;
constexpr double kReadGraceSeconds = 3;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class WindowsDeadlines : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(rtlsdr_open(&device_, 0), 0); }
  void TearDown() override {
    if (device_) {
      EXPECT_EQ(rtlsdr_close(device_), 0);
    }
  }

  // Cancels until a cancel takes (one before the call waits is lost, as on
  // the driver), then waits for the call's result.
  int cancelled(std::future<int>& call) {
    bool took = false;
    while (!took && call.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      took = rtlsdr_cancel_async(device_) == 0;
    }
    EXPECT_TRUE(took) << "the call ended before a cancel reached it";
    if (call.wait_for(kHangGuard) != std::future_status::ready) {
      std::fprintf(stderr, "the call still waits after a cancel\n");
      std::abort();
    }
    return call.get();
  }

  rtlsdr_dev_t* device_ = nullptr;
};

TEST_F(WindowsDeadlines, ResetReturnsWithinItsLimit) {
  const auto start = Clock::now();
  auto call = std::async(std::launch::async, [&] { return rtlsdr_reset_buffer(device_); });
  ASSERT_EQ(call.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(call.get(), 0);
  const double seconds = secondsSince(start);
  std::printf("reset: %.3f s\n", seconds);
  EXPECT_LT(seconds, kResetLimitSeconds + kMarginSeconds);
}

TEST_F(WindowsDeadlines, ReadSyncEndsAtItsDeadlineWithWhatCame) {
  ASSERT_EQ(rtlsdr_set_sample_rate(device_, 2400000), 0);
  std::vector<unsigned char> buffer(16384);
  int read = -1;
  const auto start = Clock::now();
  auto call = std::async(std::launch::async,
                         [&] { return rtlsdr_read_sync(device_, buffer.data(), 16384, &read); });
  ASSERT_EQ(call.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(call.get(), -7) << "the bulk read's timeout";
  const double seconds = secondsSince(start);
  std::printf("read_sync of 16384 bytes: %.3f s, %d bytes\n", seconds, read);
  EXPECT_LT(read, 16384);
  EXPECT_LT(seconds, kReadGraceSeconds + kMarginSeconds);
}

TEST_F(WindowsDeadlines, CancelEndsAReadSync) {
  // Long enough that its own deadline (over 12 s) is not what ends it.
  std::vector<unsigned char> buffer(4 << 20);
  int read = -1;
  auto call = std::async(std::launch::async, [&] {
    return rtlsdr_read_sync(device_, buffer.data(), static_cast<int>(buffer.size()), &read);
  });
  EXPECT_EQ(cancelled(call), -1) << "a cancelled bulk read, not its timeout";
}

TEST_F(WindowsDeadlines, CancelEndsAReadAsyncThatWaits) {
  EXPECT_EQ(rtlsdr_reset_buffer(device_), 0);
  auto call = std::async(std::launch::async, [&] {
    return rtlsdr_read_async(
        device_, [](unsigned char*, uint32_t, void*) {}, nullptr, 0, 0);
  });
  EXPECT_EQ(cancelled(call), 0);
}

}  // namespace
