// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Record layout: an 8-byte header holding the block length, then the bytes,
// padded to 8. A block is never split across the end of the storage; when
// it does not fit before the end, a padding record fills the rest and the
// block starts again at offset 0.
#include "block_ring.h"

#include <cstring>

namespace host {
namespace {

constexpr uint64_t kPadding = ~uint64_t{0};
constexpr std::size_t kHeaderBytes = 8;

constexpr std::size_t roundUp8(std::size_t bytes) { return (bytes + 7) & ~std::size_t{7}; }

}  // namespace

BlockRing::BlockRing(std::size_t capacity_bytes)
    : capacity_bytes_(roundUp8(capacity_bytes < 16 ? 16 : capacity_bytes)),
      storage_(new uint8_t[capacity_bytes_]) {}

bool BlockRing::push(const void* data, std::size_t bytes) {
  const std::size_t record = kHeaderBytes + roundUp8(bytes);
  uint64_t head = head_.load(std::memory_order_relaxed);
  const uint64_t tail = tail_.load(std::memory_order_acquire);
  std::size_t offset = head % capacity_bytes_;
  const std::size_t before_end = capacity_bytes_ - offset;
  const std::size_t padding = record > before_end ? before_end : 0;
  if (head + padding + record - tail > capacity_bytes_) return false;
  if (padding != 0) {
    std::memcpy(storage_.get() + offset, &kPadding, kHeaderBytes);
    head += padding;
    offset = 0;
  }
  const uint64_t length = bytes;
  std::memcpy(storage_.get() + offset, &length, kHeaderBytes);
  std::memcpy(storage_.get() + offset + kHeaderBytes, data, bytes);
  head_.store(head + record, std::memory_order_release);
  return true;
}

bool BlockRing::front(Block* block) {
  uint64_t tail = tail_.load(std::memory_order_relaxed);
  const uint64_t head = head_.load(std::memory_order_acquire);
  while (tail != head) {
    const std::size_t offset = tail % capacity_bytes_;
    uint64_t length = 0;
    std::memcpy(&length, storage_.get() + offset, kHeaderBytes);
    if (length == kPadding) {
      tail += capacity_bytes_ - offset;
      tail_.store(tail, std::memory_order_release);
      continue;
    }
    block->data = storage_.get() + offset + kHeaderBytes;
    block->bytes = static_cast<std::size_t>(length);
    return true;
  }
  return false;
}

void BlockRing::release() {
  Block block;
  if (!front(&block)) return;
  const uint64_t tail = tail_.load(std::memory_order_relaxed);
  tail_.store(tail + kHeaderBytes + roundUp8(block.bytes), std::memory_order_release);
}

}  // namespace host
