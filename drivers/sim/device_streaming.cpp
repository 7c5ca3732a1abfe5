// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Device: the sample stream. read_async runs its loop on the caller's thread
// and calls back with no lock held; the lock is taken only to decide each
// transfer and to sleep until the sample clock says it is complete, so
// control calls from other threads always get through. Leaves out the
// driver's habit of delivering transfers that complete after a cancel: here
// the loop stops at the first check after cancel_async.
#include "device.h"

#include "contract/libusb_errors.h"
#include "rules/driver_rules.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

namespace brastovina::sim {
namespace {

namespace rules = driver_rules;

// Before any rate is set the stream runs at the tools' default rate.
constexpr double kUnsetRateHz = 2048000.0;
constexpr int kTransferStatusNoDevice = 5;

using namespace driver_abi::libusb_errors;
constexpr int kEnomem = -12;

}  // namespace

Device::Clock::time_point Device::StreamClock::complete(double seconds, Clock::time_point now,
                                                        double backlog_seconds) {
  using Seconds = std::chrono::duration<double>;
  const auto backlog = std::chrono::duration_cast<Clock::duration>(Seconds(backlog_seconds));
  if (ready_ < now - backlog) ready_ = now - backlog;
  ready_ += std::chrono::duration_cast<Clock::duration>(Seconds(seconds));
  return ready_;
}

void Device::startStreamingLocked() {
  if (!first_read_at_) first_read_at_ = Clock::now();
}

std::optional<Device::Clock::time_point> Device::unplugTimeLocked() const {
  if (faults_.unplug_after_ms == 0 || !first_read_at_) return std::nullopt;
  return *first_read_at_ + std::chrono::milliseconds(faults_.unplug_after_ms);
}

bool Device::stalledLocked() const {
  return faults_.stall_after_ms != 0 && first_read_at_ &&
         Clock::now() >= *first_read_at_ + std::chrono::milliseconds(faults_.stall_after_ms);
}

int Device::waitOutStallLocked(std::unique_lock<std::mutex>& lock) {
  constexpr auto kEventTimeout = std::chrono::seconds(1);
  auto tick = Clock::now() + kEventTimeout;
  while (true) {
    while (Clock::now() < tick) changed_.wait_until(lock, tick);
    tick += kEventTimeout;
    if (!presentLocked()) {
      std::fprintf(stderr, "cb transfer status: %d, canceling...\n", kTransferStatusNoDevice);
      return kLibusbErrorNotFound;
    }
    if (async_state_ != AsyncState::kRunning) return 0;
  }
}

double Device::streamRateLocked() const {
  const double achieved_hz = settings_.achievedRateHz();
  return achieved_hz > 0.0 ? achieved_hz : kUnsetRateHz;
}

Device::TransferPlan Device::planTransferLocked(uint32_t bytes) {
  const uint32_t length = transferLength(faults_, ++transfers_, bytes);
  Scene::View view;
  view.center_hz = settings_.centerFrequency();
  view.sample_rate_hz = streamRateLocked();
  if (settings_.directSampling()) {
    // The ADC is fed directly: no tuner gain, no PLL.
    view.carriers_visible = true;
  } else {
    const int reference = automaticGain(dongle_.tuner);
    const int gain = manual_gain_ ? hardware_gain_tenth_db_ : reference;
    view.gain_db = (gain - reference) / 10.0;
    view.carriers_visible = locked_;
  }
  return {length, sequence_++, mode_register_ == kModeTestOn, view.sample_rate_hz, view};
}

bool Device::sleepLocked(std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                         bool async_loop) {
  while (true) {
    if (!presentLocked()) return false;
    if (async_loop && async_state_ != AsyncState::kRunning) return false;
    if (Clock::now() >= deadline) return true;
    if (async_loop && stalledLocked()) return false;
    Clock::time_point wake = deadline;
    const auto unplug_at = unplugTimeLocked();
    if (unplug_at && *unplug_at < wake) wake = *unplug_at;
    if (async_loop && faults_.stall_after_ms != 0) {
      const auto stall_at = *first_read_at_ + std::chrono::milliseconds(faults_.stall_after_ms);
      if (stall_at < wake) wake = stall_at;
    }
    changed_.wait_until(lock, wake);
  }
}

void Device::produce(uint8_t* out, const TransferPlan& plan) {
  fillTransfer(out, plan.bytes, plan.test_mode, test_counter_, scene_, plan.view, faults_.sequence,
               plan.sequence);
}

int Device::resetBuffer() {
  std::lock_guard lock(mutex_);
  sync_clock_.restart(Clock::now());
  if (!stream_.held()) {
    sequence_ = 0;
    transfers_ = 0;
  }
  return faults_.reset_error;
}

int Device::readSync(void* buffer, int length, int* read_bytes) {
  std::unique_lock lock(mutex_);
  if (read_bytes) *read_bytes = 0;
  if (!presentLocked()) return kLibusbErrorNoDevice;
  if (stream_.held()) {
    std::fprintf(stderr, "rtlsdr_read_sync: another read is in progress on this handle\n");
    return kLibusbErrorBusy;
  }
  if (length < 0 || (length > 0 && !buffer)) return kLibusbErrorInvalidParam;
  if (length % rules::kUsbPacketBytes != 0) return kLibusbErrorOverflow;
  if (length == 0) return 0;
  stream_.take();
  startStreamingLocked();
  const TransferPlan plan = planTransferLocked(static_cast<uint32_t>(length));
  lock.unlock();
  produce(static_cast<uint8_t*>(buffer), plan);
  lock.lock();
  bool delivered = true;
  if (faults_.pacing) {
    // A bulk read sees at most one transfer's worth of queued samples.
    const double seconds = plan.bytes / 2.0 / plan.sample_rate_hz;
    delivered = sleepLocked(lock, sync_clock_.complete(seconds, Clock::now(), seconds), false);
  }
  delivered = delivered && presentLocked();
  stream_.release();
  if (!delivered) return kLibusbErrorNoDevice;
  if (read_bytes) *read_bytes = static_cast<int>(plan.bytes);
  return 0;
}

void Device::endAsyncLocked() {
  stream_.release();
  // After a loss the driver's state stays "cancelling" until close.
  if (!lost_) async_state_ = AsyncState::kInactive;
}

int Device::readAsync(rtlsdr_read_async_cb_t callback, void* context, uint32_t buffer_count,
                      uint32_t buffer_bytes) {
  std::unique_lock lock(mutex_);
  presentLocked();
  if (async_state_ != AsyncState::kInactive) return -2;
  if (stream_.held()) {
    std::fprintf(stderr, "rtlsdr_read_async: a read_sync is in progress on this handle\n");
    return kLibusbErrorBusy;
  }
  async_state_ = AsyncState::kRunning;
  stream_.take();
  startStreamingLocked();
  sequence_ = 0;
  transfers_ = 0;
  const uint32_t count = rules::asyncBufferCount(buffer_count);
  const uint32_t bytes = rules::asyncBufferBytes(buffer_bytes);

  // Whatever leaves the loop (a callback may even throw), the stream is
  // released, or close would wait forever.
  struct Release {
    Device& device;
    std::unique_lock<std::mutex>& lock;
    ~Release() {
      if (!lock.owns_lock()) lock.lock();
      device.endAsyncLocked();
    }
  } release{*this, lock};
  return runAsyncLoop(lock, callback, context, count, bytes);
}

int Device::runAsyncLoop(std::unique_lock<std::mutex>& lock, rtlsdr_read_async_cb_t callback,
                         void* context, uint32_t buffer_count, uint32_t buffer_bytes) {
  lock.unlock();
  // Like the driver's transfer buffers: allocated per call, not touched until
  // filled, handed out in turn.
  std::vector<std::unique_ptr<uint8_t[]>> buffers;
  try {
    buffers.reserve(buffer_count);
    for (uint32_t i = 0; i < buffer_count; ++i) buffers.emplace_back(new uint8_t[buffer_bytes]);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Failed to allocate %u buffers of %u bytes\n",
                 static_cast<unsigned>(buffer_count), static_cast<unsigned>(buffer_bytes));
    return kEnomem;
  }
  lock.lock();

  StreamClock clock;
  clock.restart(Clock::now());
  std::size_t next = 0;
  while (true) {
    if (!presentLocked()) {
      std::fprintf(stderr, "cb transfer status: %d, canceling...\n", kTransferStatusNoDevice);
      return kLibusbErrorNotFound;
    }
    if (async_state_ != AsyncState::kRunning) return 0;
    if (stalledLocked()) return waitOutStallLocked(lock);
    const TransferPlan plan = planTransferLocked(buffer_bytes);
    lock.unlock();
    uint8_t* buffer = buffers[next].get();
    produce(buffer, plan);
    lock.lock();
    if (faults_.pacing) {
      const double seconds = plan.bytes / 2.0 / plan.sample_rate_hz;
      const double pool_seconds = buffer_bytes / 2.0 / plan.sample_rate_hz * buffer_count;
      if (!sleepLocked(lock, clock.complete(seconds, Clock::now(), pool_seconds), true)) continue;
    }
    lock.unlock();
    // The driver checks for a callback too: without one it streams silently.
    if (callback) callback(buffer, plan.bytes, context);
    lock.lock();
    next = (next + 1) % buffers.size();
  }
}

int Device::cancelAsync() {
  std::lock_guard lock(mutex_);
  presentLocked();
  if (async_state_ != AsyncState::kRunning) return -2;
  async_state_ = AsyncState::kCanceling;
  changed_.notify_all();
  return 0;
}

}  // namespace brastovina::sim
