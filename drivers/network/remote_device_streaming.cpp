// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// RemoteDevice: the stream. The server sends its dongle's bytes from the
// moment a client is greeted, whether anyone reads or not; a read takes
// them off the socket on the reader's own thread. The byte count since the
// greeting tells where the server's transfers begin: it sends each one
// whole, and a stream after reset_buffer starts on such a boundary.
#include "remote_device.h"

#include "rules/driver_rules.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

namespace brastovina::remote {
namespace rules = brastovina::driver_rules;
namespace {

using Clock = std::chrono::steady_clock;

// rtl_tcp reads its dongle with the driver's default transfer length and
// sends every transfer whole.
constexpr uint32_t kServerTransferBytes = rules::kDefaultAsyncBufferBytes;
// The slowest rate the driver takes, for a server whose rate was not set
// through this handle.
constexpr uint64_t kSlowestRateHz = 225001;

}  // namespace

void RemoteDevice::claimReaderLocked(bool cancellable) {
  stream_.take();
  cancel_requested_ = false;
  // A wake-up left from an earlier loop's cancel must not end this read.
  connection_->rearm();
  cancellable_read_ = cancellable;
}

void RemoteDevice::releaseReaderLocked() {
  cancellable_read_ = false;
  stream_.release();
}

bool RemoteDevice::keepReceiving(Received received) {
  if (received == Received::kData || received == Received::kTimedOut ||
      received == Received::kWoken) {
    return true;
  }
  std::lock_guard lock(mutex_);
  loseConnectionLocked(received == Received::kClosed
                           ? std::string("the server closed the connection")
                           : "the connection broke: " + connection_->lastError());
  return false;
}

Received RemoteDevice::receiveStream(uint8_t* buffer, std::size_t capacity,
                                     std::size_t* received_bytes, Clock::time_point deadline) {
  for (;;) {
    const uint64_t to_skip = skip_to_ > stream_bytes_ ? skip_to_ - stream_bytes_ : 0;
    const std::size_t room =
        to_skip > 0 && to_skip < capacity ? static_cast<std::size_t>(to_skip) : capacity;
    const Received received = connection_->receive(
        buffer, room, received_bytes,
        deadline == Clock::time_point::max() ? -1 : millisecondsUntil(deadline));
    stream_bytes_ += *received_bytes;
    if (received != Received::kData || to_skip == 0) return received;
    *received_bytes = 0;
  }
}

int RemoteDevice::resetBuffer() {
  {
    std::lock_guard lock(mutex_);
    // The driver ignores the result of its endpoint reset.
    if (lost_ || stream_.held()) return 0;
    claimReaderLocked(true);
  }
  std::vector<uint8_t> scratch(kServerTransferBytes);
  const auto deadline = Clock::now() + std::chrono::milliseconds(kResetLimitMs);
  // What is there already; a woken reset stops at once.
  for (;;) {
    std::size_t got = 0;
    const Received received = connection_->receive(scratch.data(), scratch.size(), &got, 0);
    stream_bytes_ += got;
    if (!keepReceiving(received) || received != Received::kData || Clock::now() >= deadline) {
      break;
    }
  }
  // The transfer after the boundary was being filled when the reset came:
  // it holds samples from before it (and from before the settings that
  // came just earlier), which a USB reset would have thrown away with the
  // dongle's FIFO. The next read drops it with the rest of the one the
  // old bytes end in, at the stream's own pace.
  skip_to_ =
      (stream_bytes_ / kServerTransferBytes + (stream_bytes_ % kServerTransferBytes ? 2 : 1)) *
      kServerTransferBytes;
  std::lock_guard lock(mutex_);
  releaseReaderLocked();
  return 0;
}

int RemoteDevice::readSync(void* buffer, int length, int* read_bytes) {
  if (read_bytes) *read_bytes = 0;
  uint64_t rate_hz;
  {
    std::lock_guard lock(mutex_);
    if (lost_) return kLibusbErrorNoDevice;
    if (stream_.held()) return kLibusbErrorBusy;
    if (length < 0 || (length > 0 && !buffer)) return -1;
    // A dongle answers in 512-byte packets; the driver's bulk read of any
    // other length overflows.
    if (length % rules::kUsbPacketBytes != 0) return kLibusbErrorOverflow;
    claimReaderLocked(true);
    const uint32_t set_rate_hz = settings_.sampleRate();
    rate_hz = set_rate_hz ? set_rate_hz : kSlowestRateHz;
  }
  // Two bytes a sample.
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReadGraceMs) +
                        std::chrono::milliseconds(static_cast<uint64_t>(length) * 500 / rate_hz);
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t filled = 0;
  int result = 0;
  while (result == 0 && filled < static_cast<std::size_t>(length)) {
    std::size_t got = 0;
    const Received received = receiveStream(bytes + filled, length - filled, &got, deadline);
    filled += got;
    if (received == Received::kTimedOut) {
      result = kLibusbErrorTimeout;
    } else if (received == Received::kWoken) {
      result = kLibusbErrorIo;  // cancelled, or lost (below)
    } else if (!keepReceiving(received)) {
      result = kLibusbErrorNoDevice;
    }
  }
  if (read_bytes) *read_bytes = static_cast<int>(filled);
  std::lock_guard lock(mutex_);
  if (result != 0 && lost_) result = kLibusbErrorNoDevice;
  releaseReaderLocked();
  return result;
}

int RemoteDevice::readAsync(rtlsdr_read_async_cb_t callback, void* context,
                            uint32_t /*buffer_count*/, uint32_t buffer_bytes) {
  const uint32_t length = rules::asyncBufferBytes(buffer_bytes);
  std::vector<uint8_t> buffer;
  {
    std::lock_guard lock(mutex_);
    if (async_state_ != AsyncState::kInactive) return -2;
    if (stream_.held()) return kLibusbErrorBusy;
    try {
      buffer.resize(length);
    } catch (const std::bad_alloc&) {
      return kLibusbErrorNoMemory;
    }
    claimReaderLocked(false);
    // Last: from here on a cancel takes.
    async_state_ = AsyncState::kRunning;
  }

  bool usable = true;
  while (usable && !cancel_requested_) {
    std::size_t filled = 0;
    while (usable && filled < length) {
      std::size_t got = 0;
      const Received received =
          receiveStream(buffer.data() + filled, length - filled, &got, Clock::time_point::max());
      filled += got;
      usable = keepReceiving(received) && received != Received::kWoken;
    }
    // A buffer cut short by a cancel is dropped, as the driver drops the
    // transfers it cancels.
    if (filled == length && callback) callback(buffer.data(), length, context);
  }

  std::lock_guard lock(mutex_);
  if (!lost_) async_state_ = AsyncState::kInactive;
  releaseReaderLocked();
  return lost_ ? kLibusbErrorNoDevice : 0;
}

// Takes no lock: rtl_sdr and rtl_test cancel from their signal handler,
// which may interrupt the reader itself while it holds the mutex.
int RemoteDevice::cancelAsync() {
  AsyncState running = AsyncState::kRunning;
  if (!async_state_.compare_exchange_strong(running, AsyncState::kCanceling) &&
      !cancellable_read_) {
    return -2;
  }
  cancel_requested_ = true;
  connection_->wake();
  return 0;
}

}  // namespace brastovina::remote
