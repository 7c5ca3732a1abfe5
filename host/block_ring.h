// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A bounded single-producer, single-consumer ring of variable-sized blocks:
// the plug-in's worker thread pushes copies of the blocks it delivers, the
// host's writer thread reads them in place and releases them. A push never
// waits: when the ring is full it fails and the caller counts a drop. No
// lock, no allocation after construction; it knows nothing about samples.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace host {

class BlockRing {
 public:
  // capacity_bytes is rounded up to a multiple of 8; a block needs its
  // length rounded up to 8 plus 8 bytes of header.
  explicit BlockRing(std::size_t capacity_bytes);

  // Producer only. Copies the block in; false (nothing copied) when there is
  // not room for it now.
  bool push(const void* data, std::size_t bytes);

  struct Block {
    const uint8_t* data = nullptr;
    std::size_t bytes = 0;
  };
  // Consumer only. The oldest block, or false when the ring is empty. The
  // block stays valid until release().
  bool front(Block* block);
  // Consumer only. Gives the oldest block's space back to the producer.
  void release();

  std::size_t capacityBytes() const { return capacity_bytes_; }

 private:
  std::size_t capacity_bytes_;
  std::unique_ptr<uint8_t[]> storage_;
  // Positions grow without wrapping; storage offsets are taken modulo the
  // capacity. head_ is written by the producer only, tail_ by the consumer.
  std::atomic<uint64_t> head_{0};
  std::atomic<uint64_t> tail_{0};
};

}  // namespace host
