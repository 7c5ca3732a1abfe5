// The stream's part of the plug-in's record, for streaming.cpp and the
// record itself, and for the benchmarks, which call the read callback as
// the driver does.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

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

  // The loss watch. Set by startStream before the threads start:
  LossHandlers handlers;
  ThreadHandle* watchdog = nullptr;  // held with the worker
  // Whole blocks handed to the host: the worker's one relaxed store per
  // block; the watchdog only compares.
  std::atomic<uint32_t> blocks{0};
  // Counted up by the worker each time it runs the loop again, and set while
  // it reopens the dongle: the watchdog's clock starts again on either.
  std::atomic<uint32_t> loop_runs{0};
  std::atomic<bool> resuming{false};
  // This stream was declared lost: the first to set it tells the caller.
  std::atomic<bool> loss_declared{false};
  // The worker's and the watchdog's ids, for a stop asked from inside them.
  std::atomic<std::thread::id> worker_id{};
  std::atomic<std::thread::id> watchdog_id{};
  // Wakes the watchdog and a resuming worker at a stop.
  std::mutex wake_mutex;
  std::condition_variable wake;
  // When the latest resumes happened: the worker's only.
  std::array<std::chrono::steady_clock::time_point, kMaxResumes> resumed_at{};
  int resumes = 0;
};

StreamState& state();

}  // namespace stream
