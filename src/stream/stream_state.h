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

// What the watchdog watches: the read loop's stall clock, the worker's
// resume against its deadline, or nothing (no loop: the dongle is being
// looked for, or the stream is ending).
enum class Watch { kNothing, kLoop, kResume };

struct StreamState {
  core::Mutex lock;  // guards phase, changes, worker_thread, watchdog_thread, pending_block_bytes,
                     // reserved_by
  core::ConditionVariable phase_changed;
  Phase phase = Phase::kIdle;
  uint64_t changes = 0;              // phase changes so far
  core::ThreadId worker_thread;      // set by the worker as it starts, cleared once it is collected
  uint32_t pending_block_bytes = 0;  // a block size set while a stream was held; 0: none
  core::ThreadId reserved_by;        // the thread that holds kReserved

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
  // The stall clock, kept by the read callback with relaxed stores: every
  // delivery counts (kept or dropped), `progress_ns` is the steady clock at
  // the latest one or at the host's return from the latest block, and
  // `in_host` is set while the host holds a block, when the clock stands
  // still. The watchdog only reads them.
  std::atomic<uint64_t> deliveries{0};
  std::atomic<int64_t> progress_ns{0};
  std::atomic<bool> in_host{false};
  // What the watchdog watches, under wake_mutex, set by the worker as its
  // loop runs and ends and by declareLoss; each change counts up
  // watch_changes and wakes the watchdog.
  Watch watch = Watch::kNothing;
  std::chrono::steady_clock::time_point resume_deadline{};
  uint64_t watch_changes = 0;
  // The watchdog's wakeups since the load, for the benchmark.
  std::atomic<uint64_t> watchdog_wakeups{0};
  // The current loss was declared (the dongle did not come back in time,
  // kept dropping out or stalled): the first to set it tells. Cleared by the
  // worker when the dongle is back.
  std::atomic<bool> loss_declared{false};
  // The host hears 108 once for a loss: again only when blocks were
  // delivered after the last time. Written by the one that declares.
  std::atomic<bool> told{false};
  std::atomic<uint64_t> deliveries_when_told{0};
  // Wakes the watchdog and a resuming or searching worker; stop_requested
  // is set under it.
  core::Mutex wake_mutex;
  core::ConditionVariable wake;
  // When the latest resumes happened: the worker's only.
  std::array<std::chrono::steady_clock::time_point, kMaxResumes> resumed_at{};
  int resumes = 0;
};

StreamState& state();

}  // namespace stream
