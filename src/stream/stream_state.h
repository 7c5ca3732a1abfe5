// The stream's part of the plug-in's record, for streaming.cpp and the
// record itself, and for the benchmarks, which call the read callback as
// the driver does.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "streaming.h"
#include "worker_thread.h"

namespace stream {

struct StreamState {
  // Written on the host's thread by setBlockBytes, never while a stream
  // runs (the panel's buffer-size list is locked then); read by the worker
  // for every block.
  uint32_t block_bytes = 0;
  // block_bytes samples while streaming in 16-bit mode. Made and freed on
  // the host's thread only while no worker runs; read by the worker.
  std::unique_ptr<int16_t[]> conversion_buffer;
  ThreadHandle* worker = nullptr;  // host's thread only: held from startStream until stopStream
  // Set by stopStream on the host's thread before it cancels; read by the
  // worker as it starts, so a worker that has not yet entered the read loop
  // does not enter it at all.
  std::atomic<bool> stop_requested{false};
  SampleAllocator allocate_samples = nullptr;  // host's thread only; none: new[]
};

StreamState& state();

}  // namespace stream
