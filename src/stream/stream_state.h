// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The stream's part of the plug-in's record, for streaming.cpp and the
// record itself, and for the benchmarks, which call the read callback as
// the driver does.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/sync.h"
#include "streaming.h"
#include "worker_thread.h"

namespace stream {

// Where the stream is. Starting and stopping take their time (the driver's
// reset, the worker's start, the wait for its end) and run outside the lock;
// the phase tells every other caller that one is under way, and only the
// thread that moved it to kStarting or kStopping touches the fields below
// marked "the phase's owner".
// kReserved is an idle stream that may not start: the dongle is being
// switched.
enum class Phase { kIdle, kStarting, kStreaming, kStopping, kReserved };

struct StreamState {
  core::Mutex lock;  // guards phase, changes, worker_thread, watchdog_thread, pending_block_bytes
  core::ConditionVariable phase_changed;
  Phase phase = Phase::kIdle;
  uint64_t changes = 0;              // phase changes so far
  core::ThreadId worker_thread;      // set by the worker as it starts, cleared once it is collected
  uint32_t pending_block_bytes = 0;  // a block size set while a stream was held; 0: none

  // Written under the lock while the phase is kIdle (setBlockBytes, the end
  // of a stream); read by the worker for every block.
  uint32_t block_bytes = 0;
  // block_bytes samples while streaming in 16-bit mode. The phase's owner
  // makes and frees it while no worker runs; read by the worker.
  std::unique_ptr<int16_t[]> conversion_buffer;
  ThreadHandle* worker = nullptr;  // the phase's owner: held from startStream until stopStream
  // Set by stopStream before it cancels; read by the worker as it starts,
  // so a worker that has not yet entered the read loop does not enter it.
  std::atomic<bool> stop_requested{false};
  // Set by a stop from inside the data callback or the stop request: the
  // driver may still complete transfers after its cancel, and none of them
  // may reach the host. Read by the worker for every block.
  std::atomic<bool> stopped_inside{false};
  SampleAllocator allocate_samples = nullptr;  // host's thread, before any stream; none: new[]

  // The loss watch. Set by startStream before the threads start:
  LossHandlers handlers;
  ThreadHandle* watchdog = nullptr;  // the phase's owner: held with the worker
  core::ThreadId watchdog_thread;    // under the lock, as worker_thread
  // Whole blocks handed to the host: the worker's one relaxed store per
  // block; the watchdog only compares.
  std::atomic<uint32_t> blocks{0};
  // Counted up by the worker each time it runs the loop again, and set while
  // it reopens the dongle: the watchdog's clock starts again on either.
  std::atomic<uint32_t> loop_runs{0};
  std::atomic<bool> resuming{false};
  // This stream was declared lost: the first to set it tells the caller.
  std::atomic<bool> loss_declared{false};
  // Wakes the watchdog and a resuming worker at a stop; stop_requested is
  // set under it.
  core::Mutex wake_mutex;
  core::ConditionVariable wake;
  // When the latest resumes happened: the worker's only.
  std::array<std::chrono::steady_clock::time_point, kMaxResumes> resumed_at{};
  int resumes = 0;
};

StreamState& state();

}  // namespace stream
