// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The worker, its read callback and the watchdog. The callback is the hot
// path: per block it reads a few fields that cannot change while streaming,
// converts or passes the driver's buffer through, counts the block with one
// relaxed store and calls the host. No lock, no allocation, no hand-off to
// another thread.
#include "streaming.h"

#include <algorithm>
#include <new>

#include "conversion.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "core/tables.h"
#include "dongle/dongle.h"
#include "stream_state.h"

namespace stream {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kCancelRetryMs = 10;
constexpr milliseconds kReopenPause{100};

int16_t* allocateWithNew(std::size_t samples) { return new (std::nothrow) int16_t[samples]; }

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

Clock::time_point atNs(int64_t ns) { return Clock::time_point(std::chrono::nanoseconds(ns)); }

int stallLimitNow(const StreamState& s) {
  return stallLimitMs(s.block_bytes, dongle::wantedSampleRate());
}

void requestStop(StreamState& s) {
  {
    std::lock_guard<core::Mutex> lock(s.wake_mutex);
    s.stop_requested.store(true);
  }
  s.wake.notify_all();
}

// Waits up to `pause` for a stop; true once one was asked for.
bool stopWithin(StreamState& s, milliseconds pause) {
  std::unique_lock<core::Mutex> lock(s.wake_mutex);
  return s.wake.wait_for(lock, pause, [&] { return s.stop_requested.load(); });
}

// Tells the watchdog what to watch from now on.
void setWatch(StreamState& s, Watch watch, Clock::time_point resume_deadline = {}) {
  {
    std::lock_guard<core::Mutex> lock(s.wake_mutex);
    s.watch = watch;
    s.resume_deadline = resume_deadline;
    ++s.watch_changes;
  }
  s.wake.notify_all();
}

// The first caller of a loss declares it; the host hears of it unless it
// already heard of the last one and no block has come since. The loop is
// cancelled so the worker ends it even when the driver's transfers stalled.
void declareLoss(StreamState& s) {
  if (s.loss_declared.exchange(true)) return;
  setWatch(s, Watch::kNothing);
  dongle::markLost();
  const uint64_t delivered = s.deliveries.load(std::memory_order_relaxed);
  const bool tell = !s.told.load() || delivered != s.deliveries_when_told.load();
  if (tell) {
    s.told.store(true);
    s.deliveries_when_told.store(delivered);
  }
  if (s.handlers.on_loss) s.handlers.on_loss(tell);
  dongle::cancelReadLoop();
}

// A few resumes within the window: a dongle that keeps dropping out is lost.
bool mayResume(const StreamState& s, Clock::time_point now) {
  const auto recent =
      std::count_if(s.resumed_at.begin(), s.resumed_at.begin() + s.resumes,
                    [&](Clock::time_point t) { return now - t < milliseconds(kResumeWindowMs); });
  return recent < kMaxResumes;
}

void recordResume(StreamState& s, Clock::time_point now) {
  if (s.resumes < kMaxResumes) {
    s.resumed_at[static_cast<std::size_t>(s.resumes++)] = now;
    return;
  }
  std::rotate(s.resumed_at.begin(), s.resumed_at.begin() + 1, s.resumed_at.end());
  s.resumed_at.back() = now;
}

bool reopenOnce(StreamState& s) { return s.handlers.reopen && s.handlers.reopen(); }

// After the loop ended by itself: reopens the dongle until it is back, the
// stall limit has passed, a stop comes or the watchdog found an attempt
// hanging past the limit. True when the dongle is back.
bool resume(StreamState& s) {
  const Clock::time_point ended = Clock::now();
  if (!mayResume(s, ended)) return false;
  const Clock::time_point deadline = ended + milliseconds(stallLimitNow(s));
  setWatch(s, Watch::kResume, deadline);
  bool back = false;
  while (!s.stop_requested.load() && !s.loss_declared.load()) {
    if (reopenOnce(s)) {
      back = true;
      break;
    }
    if (Clock::now() + kReopenPause > deadline || stopWithin(s, kReopenPause)) break;
  }
  if (back) recordResume(s, ended);
  return back;
}

// After a loss: looks for the dongle every kSearchPauseMs until it is back
// (true) or a stop comes.
bool search(StreamState& s) {
  while (!stopWithin(s, milliseconds(kSearchPauseMs))) {
    if (reopenOnce(s)) return true;
  }
  return false;
}

// The read loop hands the stream's part to the callback, which so finds it
// without a call. The dongle is marked lost as soon as its loop ended by
// itself, so every way out of here leaves it open or marked lost.
void workerMain() {
  StreamState& s = state();
  {
    std::lock_guard<core::Mutex> lock(s.lock);
    s.worker_thread = core::currentThreadId();
  }
  while (!s.stop_requested.load()) {
    s.progress_ns.store(nowNs(), std::memory_order_relaxed);
    setWatch(s, Watch::kLoop);
    dongle::runReadLoop(readCallback, &s, s.block_bytes);
    if (s.stop_requested.load()) return;
    if (!s.loss_declared.load()) {
      dongle::markLost();
      if (resume(s)) {
        s.loss_declared.store(false);
        continue;
      }
      if (s.stop_requested.load()) return;
      declareLoss(s);
    }
    setWatch(s, Watch::kNothing);
    if (!search(s)) return;
    s.loss_declared.store(false);
  }
}

// Sleeps until a stall, or the end of the worker's resume, could first be
// due, or until the worker changes what to watch. While the host holds a
// block the clock stands still, so the watchdog looks again a stall limit
// later. The limit is worked out at each look, as the host may change the
// rate while streaming.
void watchdogMain() {
  StreamState& s = state();
  {
    std::lock_guard<core::Mutex> lock(s.lock);
    s.watchdog_thread = core::currentThreadId();
  }
  std::unique_lock<core::Mutex> lock(s.wake_mutex);
  while (!s.stop_requested.load()) {
    s.watchdog_wakeups.fetch_add(1, std::memory_order_relaxed);
    const uint64_t seen = s.watch_changes;
    const auto changed = [&] { return s.stop_requested.load() || s.watch_changes != seen; };
    const Clock::time_point now = Clock::now();
    Clock::time_point due;
    if (s.watch == Watch::kNothing) {
      s.wake.wait(lock, changed);
      continue;
    }
    if (s.watch == Watch::kResume) {
      due = s.resume_deadline;
    } else if (s.in_host.load(std::memory_order_acquire)) {
      due = now + milliseconds(stallLimitNow(s));
    } else {
      due = atNs(s.progress_ns.load(std::memory_order_relaxed)) + milliseconds(stallLimitNow(s));
    }
    if (now < due) {
      s.wake.wait_for(lock, due - now, changed);
      continue;
    }
    lock.unlock();
    declareLoss(s);
    lock.lock();
  }
}

bool onStreamThread(const StreamState& s) {
  const core::ThreadId self = core::currentThreadId();
  return s.worker_thread == self || s.watchdog_thread == self;
}

// With the lock held. A block size set meanwhile is the next stream's.
void enter(StreamState& s, Phase phase) {
  s.phase = phase;
  ++s.changes;
  if (phase == Phase::kIdle && s.pending_block_bytes != 0) {
    s.block_bytes = s.pending_block_bytes;
    s.pending_block_bytes = 0;
  }
  s.phase_changed.notify_all();
}

// The threads' end and what the stream held, by the phase's owner.
void endWorker(StreamState& s) {
  requestStop(s);
  // The driver acts on a cancel only while its loop runs and forgets one
  // that comes earlier, so a single cancel right after the start could be
  // lost and the wait would never end. Cancel again until the worker is
  // gone; cancels that find the loop already ending do nothing.
  do {
    dongle::cancelReadLoop();
  } while (!waitForEnd(s.worker, kCancelRetryMs));
  releaseThread(s.worker);
  s.worker = nullptr;
  if (s.watchdog) {
    while (!waitForEnd(s.watchdog, kCancelRetryMs)) {
    }
    releaseThread(s.watchdog);
    s.watchdog = nullptr;
  }
  if (!core::state().u8_mode) s.conversion_buffer.reset();
}

}  // namespace

int stallLimitMs(uint32_t block_bytes, uint32_t sample_rate_hz) {
  const uint64_t rate_hz = std::max(sample_rate_hz, core::kLowestSampleRateHz);
  const uint64_t periods_ms = uint64_t{kStallBlockPeriods} * (block_bytes / 2) * 1000 / rate_hz;
  return static_cast<int>(std::max<uint64_t>(kMinStallLimitMs, periods_ms));
}

void readCallback(unsigned char* data, uint32_t length, void* context) {
  StreamState& s = *static_cast<StreamState*>(context);
  const core::CoreState& host_link = core::state();
  const uint32_t block_bytes = s.block_bytes;
  const core::HostCallback host = host_link.host_callback.load(std::memory_order_relaxed);
  // Only this thread writes the clock, so a load and a store need no
  // read-modify-write. A dropped delivery is the driver's too.
  s.deliveries.store(s.deliveries.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  // length 0 can only match when no block size was ever set (no panel).
  if (!data || length != block_bytes || length == 0 || !host ||
      s.stopped_inside.load(std::memory_order_relaxed)) {
    s.progress_ns.store(nowNs(), std::memory_order_relaxed);
    return;
  }
  // The driver reuses its buffer once we return; the host copies it in time.
  void* samples = data;
  if (!host_link.u8_mode) {
    int16_t* converted = s.conversion_buffer.get();
    if (!converted) return;
    convertToS16(data, converted, block_bytes);
    samples = converted;
  }
  s.in_host.store(true, std::memory_order_relaxed);
  host(static_cast<int32_t>(block_bytes), 0, 0.0f, samples);
  s.progress_ns.store(nowNs(), std::memory_order_relaxed);
  s.in_host.store(false, std::memory_order_release);
}

uint64_t watchdogWakeups() { return state().watchdog_wakeups.load(std::memory_order_relaxed); }

void setSampleAllocator(SampleAllocator allocator) { state().allocate_samples = allocator; }

void setBlockBytes(uint32_t block_bytes) {
  StreamState& s = state();
  std::lock_guard<core::Mutex> lock(s.lock);
  if (s.phase == Phase::kIdle) {
    s.block_bytes = block_bytes;
  } else {
    s.pending_block_bytes = block_bytes;
  }
}

int startStream(LossHandlers handlers) {
  StreamState& s = state();
  bool reserved_here = false;
  {
    std::lock_guard<core::Mutex> lock(s.lock);
    reserved_here = s.phase == Phase::kReserved && s.reserved_by == core::currentThreadId();
    if ((s.phase != Phase::kIdle && !reserved_here) || !dongle::isOpen()) return -1;
    enter(s, Phase::kStarting);
  }
  // A failed start inside a reserve gives it back.
  const Phase before = reserved_here ? Phase::kReserved : Phase::kIdle;
  const auto finish = [&s, before](Phase phase, int answer) {
    std::lock_guard<core::Mutex> lock(s.lock);
    enter(s, phase == Phase::kIdle ? before : phase);
    return answer;
  };
  if (!core::state().u8_mode) {
    const SampleAllocator allocate = s.allocate_samples ? s.allocate_samples : allocateWithNew;
    s.conversion_buffer.reset(allocate(s.block_bytes));
    if (!s.conversion_buffer) {
      finish(Phase::kIdle, -1);
      core::showErrorBox(core::kAllocationFailedMessage);
      return -1;
    }
  }
  s.handlers = handlers;
  s.loss_declared.store(false);
  s.told.store(false);
  s.in_host.store(false);
  s.resumes = 0;
  if (dongle::resetBuffer() < 0 || !(s.worker = startThread(workerMain))) {
    s.conversion_buffer.reset();
    return finish(Phase::kIdle, -1);
  }
  raiseToTimeCritical(s.worker);
  // Without its watchdog the stream still runs; only a stall goes unseen.
  s.watchdog = startThread(watchdogMain);
  return finish(Phase::kStreaming, static_cast<int>(s.block_bytes / 2));
}

void stopStream() {
  StreamState& s = state();
  std::unique_lock<core::Mutex> lock(s.lock);
  if (onStreamThread(s)) {
    // Inside the data callback or the stop request: the thread cannot wait
    // for itself. The loop is asked to end; the next stop from another
    // thread collects the threads.
    s.stopped_inside.store(true);
    lock.unlock();
    requestStop(s);
    dongle::cancelReadLoop();
    return;
  }
  s.phase_changed.wait(lock,
                       [&s] { return s.phase != Phase::kStarting && s.phase != Phase::kStopping; });
  if (s.phase != Phase::kStreaming) return;
  enter(s, Phase::kStopping);
  lock.unlock();
  endWorker(s);
  lock.lock();
  s.worker_thread = core::ThreadId();
  s.watchdog_thread = core::ThreadId();
  s.stop_requested.store(false);
  s.stopped_inside.store(false);
  enter(s, Phase::kIdle);
}

bool isHeld(uint64_t* changes) {
  StreamState& s = state();
  std::lock_guard<core::Mutex> lock(s.lock);
  if (changes) *changes = s.changes;
  return s.phase != Phase::kIdle && s.phase != Phase::kReserved;
}

bool reserveIdle() {
  StreamState& s = state();
  std::lock_guard<core::Mutex> lock(s.lock);
  if (s.phase != Phase::kIdle) return false;
  s.reserved_by = core::currentThreadId();
  enter(s, Phase::kReserved);
  return true;
}

void endReserve() {
  StreamState& s = state();
  std::lock_guard<core::Mutex> lock(s.lock);
  if (s.phase == Phase::kReserved) enter(s, Phase::kIdle);
}

}  // namespace stream
