// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Blocks: the callback trusts a count only up to the longest block the
// interface allows, so a bogus count cannot make it read past the plug-in's
// buffer; it copies whole I/Q pairs so the output never loses its I/Q
// alignment. The writer is woken through a condition variable that the
// callback notifies without taking the mutex; a missed wake-up costs at
// most one short timed wait, and the ring is sized for far longer.
#include "receiver.h"

#include <chrono>

namespace host {
namespace {

std::atomic<Receiver*> g_receiver{nullptr};

constexpr auto kWriterPoll = std::chrono::milliseconds(20);
constexpr int kOtherSlot = kNamedNotifications;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int notificationSlot(int status) {
  switch (status) {
    case extio::kSampleRateChanged: return kSampleRateSlot;
    case extio::kLoChanged: return kLoSlot;
    case extio::kGainChanged: return kGainSlot;
    case extio::kGainListChanged: return kGainListSlot;
    case extio::kStopRequested: return kStopRequestSlot;
    default: return kOtherSlot;
  }
}

}  // namespace

void BRASTOVINA_EXTIO_CALLBACK hostCallback(int count, int status, float, void* data) {
  Receiver* receiver = g_receiver.load(std::memory_order_acquire);
  if (receiver != nullptr) receiver->onCallback(count, status, data);
}

Receiver::Receiver(const extio::Api& api, int sample_bits, std::size_t ring_bytes)
    : api_(api), component_bytes_(sample_bits == 8 ? 1 : 2), ring_(ring_bytes) {}

Receiver::~Receiver() {
  stopWriter();
  uninstall();
}

void Receiver::install() { g_receiver.store(this, std::memory_order_release); }

void Receiver::uninstall() {
  Receiver* self = this;
  g_receiver.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void Receiver::onCallback(int count, int status, void* data) {
  if (count < 0) {
    onNotification(status);
  } else if (status == 0) {
    onBlock(count, data);
  } else {
    notifications_[kOtherSlot].fetch_add(1);
  }
}

void Receiver::onBlock(int count, const void* data) {
  const int64_t now_ns = nowNs();
  blocks_.fetch_add(1);
  if (data == nullptr || count < 2 || count > extio::kMaxBlockComponents) {
    unusable_.fetch_add(1);
    return;
  }
  const uint64_t pairs = static_cast<uint64_t>(count) / 2;
  int64_t unset = 0;
  if (first_block_ns_.compare_exchange_strong(unset, now_ns)) first_block_pairs_.store(pairs);
  last_block_ns_.store(now_ns, std::memory_order_release);
  delivered_pairs_.fetch_add(pairs);
  if (!ring_.push(data, pairs * 2 * component_bytes_)) {
    dropped_.fetch_add(1);
    return;
  }
  wake_.notify_one();
}

void Receiver::onNotification(int status) {
  const int slot = notificationSlot(status);
  notifications_[slot].fetch_add(1);
  switch (status) {
    case extio::kSampleRateChanged: sample_rate_hz_.store(api_.GetHWSR()); break;
    case extio::kLoChanged: lo_hz_.store(api_.hwLo()); break;
    case extio::kGainChanged:
      if (api_.GetActualAttIdx != nullptr) gain_index_.store(api_.GetActualAttIdx());
      break;
    case extio::kGainListChanged:
      if (api_.GetAttenuators != nullptr) {
        int steps = 0;
        float gain_db = 0;
        while (steps < 256 && api_.GetAttenuators(steps, &gain_db) == 0) ++steps;
        gain_steps_.store(steps);
      }
      if (api_.GetActualAttIdx != nullptr) gain_index_.store(api_.GetActualAttIdx());
      break;
    default: break;  // codes this host does not know are ignored, as hosts do
  }
}

void Receiver::startWriter(SampleSink* sink, spectrum::Analyzer* analyzer) {
  sink_ = sink;
  analyzer_ = analyzer;
  stopping_.store(false);
  writer_ = std::thread([this] { writerLoop(); });
}

void Receiver::setAnnouncedPairs(int pairs) {
  announced_pairs_.store(pairs, std::memory_order_release);
  wake_.notify_one();
}

void Receiver::stopWriter() {
  if (!writer_.joinable()) return;
  stopping_.store(true, std::memory_order_release);
  wake_.notify_one();
  writer_.join();
}

void Receiver::writerLoop() {
  for (;;) {
    const int announced = announced_pairs_.load(std::memory_order_acquire);
    const bool stopping = stopping_.load(std::memory_order_acquire);
    BlockRing::Block block;
    if (announced > 0 && ring_.front(&block)) {
      const std::size_t pairs = block.bytes / (2 * component_bytes_);
      if (pairs != static_cast<std::size_t>(announced)) odd_.fetch_add(1);
      if (sink_ != nullptr && !write_failed_.load(std::memory_order_relaxed) &&
          !sink_->write(block.data, block.bytes)) {
        write_error_ = sink_->error();
        write_failed_.store(true, std::memory_order_release);
      }
      if (analyzer_ != nullptr) analyzer_->add(block.data, block.bytes);
      written_pairs_.fetch_add(pairs);
      ring_.release();
      continue;
    }
    // Without an announced block size nothing can be judged or written;
    // at the end such blocks are left behind with the failed start.
    if (stopping) return;
    std::unique_lock<std::mutex> lock(wake_mutex_);
    wake_.wait_for(lock, kWriterPoll);
  }
}

ReceiverCounts Receiver::counts() const {
  ReceiverCounts counts;
  counts.blocks = blocks_.load();
  counts.delivered_pairs = delivered_pairs_.load();
  counts.written_pairs = written_pairs_.load();
  counts.dropped = dropped_.load();
  counts.odd = odd_.load() + unusable_.load();
  for (int i = 0; i < kNamedNotifications; ++i) counts.notifications[i] = notifications_[i].load();
  counts.other_notifications = notifications_[kOtherSlot].load();
  const int64_t first_ns = first_block_ns_.load();
  const int64_t last_ns = last_block_ns_.load(std::memory_order_acquire);
  if (last_ns > first_ns && first_ns != 0) {
    const uint64_t pairs = counts.delivered_pairs - first_block_pairs_.load();
    counts.measured_rate_hz =
        static_cast<double>(pairs) * 1e9 / static_cast<double>(last_ns - first_ns);
  }
  if (last_ns != 0) counts.last_block_age_ns = nowNs() - last_ns;
  return counts;
}

std::string Receiver::writeError() const {
  return write_failed_.load(std::memory_order_acquire) ? write_error_ : std::string();
}

}  // namespace host
