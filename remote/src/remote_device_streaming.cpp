// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// RemoteDevice: the stream. The server sends its dongle's bytes from the
// moment a client is greeted, whether anyone reads or not; a read takes
// them off the socket on the reader's own thread. The byte count since the
// greeting tells where the server's transfers begin: it sends each one
// whole, and a stream after reset_buffer starts on such a boundary.
#include "remote_device.h"

#include "driver_rules.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <vector>

namespace brastovina::remote {
namespace rules = brastovina::driver_rules;
namespace {

// rtl_tcp reads its dongle with the driver's default transfer length and
// sends every transfer whole.
constexpr uint32_t kServerTransferBytes = rules::kDefaultAsyncBufferBytes;
// How long reset_buffer may read off what piled up: a link barely faster
// than the stream would otherwise never let it finish.
constexpr auto kDrainLimit = std::chrono::seconds(1);
// Waiting for the rest of a transfer: far more than the slowest rate needs.
constexpr int kTransferTimeoutMs = 3000;

}  // namespace

void RemoteDevice::claimReaderLocked() {
  reading_ = true;
  reader_thread_ = std::this_thread::get_id();
  // A wake-up left from an earlier loop's cancel must not end this read.
  connection_->rearm();
}

void RemoteDevice::releaseReaderLocked() {
  reading_ = false;
  reader_done_.notify_all();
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

int RemoteDevice::resetBuffer() {
  {
    std::lock_guard lock(mutex_);
    // The driver ignores the result of its endpoint reset.
    if (lost_ || reading_) return 0;
    claimReaderLocked();
  }
  std::vector<uint8_t> scratch(kServerTransferBytes);
  const auto deadline = std::chrono::steady_clock::now() + kDrainLimit;
  bool usable = true;
  // What is there already, then the rest of the transfer it ends in.
  for (;;) {
    std::size_t got = 0;
    const Received received = connection_->receive(scratch.data(), scratch.size(), &got, 0);
    stream_bytes_ += got;
    usable = keepReceiving(received);
    if (!usable || received != Received::kData || std::chrono::steady_clock::now() >= deadline) {
      break;
    }
  }
  // The transfer after the boundary was being filled when the reset came:
  // it holds samples from before it (and from before the settings that
  // came just earlier), which a USB reset would have thrown away with the
  // dongle's FIFO. It goes too.
  const uint64_t fresh_from =
      (stream_bytes_ / kServerTransferBytes + (stream_bytes_ % kServerTransferBytes ? 2 : 1)) *
      kServerTransferBytes;
  while (usable && stream_bytes_ < fresh_from) {
    std::size_t got = 0;
    const auto to_boundary =
        static_cast<std::size_t>(kServerTransferBytes - stream_bytes_ % kServerTransferBytes);
    const Received received =
        connection_->receive(scratch.data(), to_boundary, &got, kTransferTimeoutMs);
    stream_bytes_ += got;
    usable = keepReceiving(received) && received == Received::kData;
  }
  std::lock_guard lock(mutex_);
  releaseReaderLocked();
  return 0;
}

int RemoteDevice::readSync(void* buffer, int length, int* read_bytes) {
  if (read_bytes) *read_bytes = 0;
  {
    std::lock_guard lock(mutex_);
    if (lost_) return kLibusbErrorNoDevice;
    if (reading_) return kLibusbErrorBusy;
    if (length < 0 || (length > 0 && !buffer)) return -1;
    // A dongle answers in 512-byte packets; the driver's bulk read of any
    // other length overflows.
    if (length % rules::kUsbPacketBytes != 0) return kLibusbErrorOverflow;
    claimReaderLocked();
  }
  auto* bytes = static_cast<uint8_t*>(buffer);
  std::size_t filled = 0;
  bool usable = true;
  while (usable && filled < static_cast<std::size_t>(length)) {
    std::size_t got = 0;
    const Received received = connection_->receive(bytes + filled, length - filled, &got, -1);
    filled += got;
    stream_bytes_ += got;
    usable = keepReceiving(received);
  }
  if (read_bytes) *read_bytes = static_cast<int>(filled);
  std::lock_guard lock(mutex_);
  releaseReaderLocked();
  return usable ? 0 : kLibusbErrorNoDevice;
}

int RemoteDevice::readAsync(rtlsdr_read_async_cb_t callback, void* context,
                            uint32_t /*buffer_count*/, uint32_t buffer_bytes) {
  const uint32_t length = rules::asyncBufferBytes(buffer_bytes);
  std::vector<uint8_t> buffer;
  {
    std::lock_guard lock(mutex_);
    if (async_state_ != AsyncState::kInactive) return -2;
    if (reading_) return kLibusbErrorBusy;
    try {
      buffer.resize(length);
    } catch (const std::bad_alloc&) {
      return kLibusbErrorNoMemory;
    }
    claimReaderLocked();
    cancel_requested_ = false;
    // Last: from here on a cancel takes.
    async_state_ = AsyncState::kRunning;
  }

  bool usable = true;
  while (usable && !cancel_requested_) {
    std::size_t filled = 0;
    while (usable && filled < length) {
      std::size_t got = 0;
      const Received received =
          connection_->receive(buffer.data() + filled, length - filled, &got, -1);
      filled += got;
      stream_bytes_ += got;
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
  if (!async_state_.compare_exchange_strong(running, AsyncState::kCanceling)) return -2;
  cancel_requested_ = true;
  connection_->wake();
  return 0;
}

int RemoteDevice::waitForClose() {
  std::unique_lock lock(mutex_);
  if (reading_ && reader_thread_ == std::this_thread::get_id()) {
    std::fprintf(stderr, "rtlsdr_close called from inside the read_async callback: refused\n");
    return -1;
  }
  reader_done_.wait(lock, [this] { return !reading_; });
  return 0;
}

}  // namespace brastovina::remote
