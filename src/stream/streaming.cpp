// The worker and its read callback. The callback is the hot path: per block
// it reads a few fields that cannot change while streaming, converts or
// passes the driver's buffer through, and calls the host. No lock, no
// allocation, no hand-off to another thread.
#include "streaming.h"

#include <mutex>
#include <new>
#include <thread>

#include "conversion.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "dongle/dongle.h"
#include "stream_state.h"

namespace stream {

namespace {

constexpr int kCancelRetryMs = 10;

int16_t* allocateWithNew(std::size_t samples) { return new (std::nothrow) int16_t[samples]; }

// The read loop hands the stream's part to the callback, which so finds it
// without a call.
void workerMain() {
  StreamState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    s.worker_thread = std::this_thread::get_id();
  }
  if (s.stop_requested.load()) return;
  dongle::runReadLoop(readCallback, &s, s.block_bytes);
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

// The worker's end and what the stream held, by the phase's owner.
void endWorker(StreamState& s) {
  // The driver acts on a cancel only while its loop runs and forgets one
  // that comes earlier, so a single cancel right after the start could be
  // lost and the wait would never end. Cancel again until the worker is
  // gone; cancels that find the loop already ending do nothing.
  do {
    dongle::cancelReadLoop();
  } while (!waitForEnd(s.worker, kCancelRetryMs));
  releaseThread(s.worker);
  s.worker = nullptr;
  if (!core::state().u8_mode) s.conversion_buffer.reset();
}

}  // namespace

void readCallback(unsigned char* data, uint32_t length, void* context) {
  const StreamState& s = *static_cast<const StreamState*>(context);
  const core::CoreState& host_link = core::state();
  const uint32_t block_bytes = s.block_bytes;
  const core::HostCallback host = host_link.host_callback.load(std::memory_order_relaxed);
  // length 0 can only match when no block size was ever set (no panel).
  if (!data || length != block_bytes || length == 0 || !host) return;
  if (s.stopped_inside.load(std::memory_order_relaxed)) return;
  if (host_link.u8_mode) {
    // The driver reuses this buffer once we return; the host copies it in time.
    host(static_cast<int32_t>(block_bytes), 0, 0.0f, data);
    return;
  }
  int16_t* samples = s.conversion_buffer.get();
  if (!samples) return;
  convertToS16(data, samples, block_bytes);
  host(static_cast<int32_t>(block_bytes), 0, 0.0f, samples);
}

void setSampleAllocator(SampleAllocator allocator) { state().allocate_samples = allocator; }

void setBlockBytes(uint32_t block_bytes) {
  StreamState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.phase == Phase::kIdle) {
    s.block_bytes = block_bytes;
  } else {
    s.pending_block_bytes = block_bytes;
  }
}

int startStream() {
  StreamState& s = state();
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (s.phase != Phase::kIdle || !dongle::isOpen()) return -1;
    enter(s, Phase::kStarting);
  }
  const auto finish = [&s](Phase phase, int answer) {
    std::lock_guard<std::mutex> lock(s.lock);
    enter(s, phase);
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
  if (dongle::resetBuffer() < 0 || !(s.worker = startThread(workerMain))) {
    s.conversion_buffer.reset();
    return finish(Phase::kIdle, -1);
  }
  raiseToTimeCritical(s.worker);
  return finish(Phase::kStreaming, static_cast<int>(s.block_bytes / 2));
}

void stopStream() {
  StreamState& s = state();
  std::unique_lock<std::mutex> lock(s.lock);
  if (s.worker_thread == std::this_thread::get_id()) {
    // Inside the data callback: the worker cannot wait for itself. The
    // loop is asked to end; the next stop from another thread collects it.
    s.stopped_inside.store(true);
    s.stop_requested.store(true);
    lock.unlock();
    dongle::cancelReadLoop();
    return;
  }
  s.phase_changed.wait(lock,
                       [&s] { return s.phase != Phase::kStarting && s.phase != Phase::kStopping; });
  if (s.phase != Phase::kStreaming) return;
  enter(s, Phase::kStopping);
  s.stop_requested.store(true);
  lock.unlock();
  endWorker(s);
  lock.lock();
  s.worker_thread = std::thread::id();
  s.stop_requested.store(false);
  s.stopped_inside.store(false);
  enter(s, Phase::kIdle);
}

bool isHeld(uint64_t* changes) {
  StreamState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (changes) *changes = s.changes;
  return s.phase != Phase::kIdle && s.phase != Phase::kReserved;
}

bool reserveIdle() {
  StreamState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.phase != Phase::kIdle) return false;
  enter(s, Phase::kReserved);
  return true;
}

void endReserve() {
  StreamState& s = state();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.phase == Phase::kReserved) enter(s, Phase::kIdle);
}

}  // namespace stream
