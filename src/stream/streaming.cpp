// The worker and its read callback. The callback is the hot path: per block
// it reads a few fields that cannot change while streaming, converts or
// passes the driver's buffer through, and calls the host. No lock, no
// allocation, no hand-off to another thread.
#include "streaming.h"

#include <atomic>
#include <new>

#include "conversion.h"
#include "core/message_box.h"
#include "core/plugin_state.h"
#include "dongle/dongle.h"
#include "worker_thread.h"

namespace stream {

namespace {

// Set by stopStream before it cancels, so a worker that has not yet entered
// the read loop does not enter it at all.
std::atomic<bool> g_stop_requested{false};

constexpr int kCancelRetryMs = 10;

int16_t* allocateWithNew(std::size_t samples) { return new (std::nothrow) int16_t[samples]; }
SampleAllocator g_allocate_samples = allocateWithNew;

void workerMain() {
  if (g_stop_requested.load()) return;
  dongle::runReadLoop(readCallback, nullptr, core::state().block_bytes);
}

}  // namespace

void readCallback(unsigned char* data, uint32_t length, void*) {
  const core::PluginState& s = core::state();
  const uint32_t block_bytes = s.block_bytes;
  const core::HostCallback host = s.host_callback;
  // length 0 can only match when no block size was ever set (no panel).
  if (!data || length != block_bytes || length == 0 || !host) return;
  if (s.u8_mode) {
    // The driver reuses this buffer once we return; the host copies it in time.
    host(static_cast<int32_t>(block_bytes), 0, 0.0f, data);
    return;
  }
  int16_t* samples = s.conversion_buffer.get();
  if (!samples) return;
  convertToS16(data, samples, block_bytes);
  host(static_cast<int32_t>(block_bytes), 0, 0.0f, samples);
}

void setSampleAllocator(SampleAllocator allocator) {
  g_allocate_samples = allocator ? allocator : allocateWithNew;
}

int startStream() {
  core::PluginState& s = core::state();
  if (!dongle::isOpen() || s.worker) return -1;
  if (!s.u8_mode) {
    s.conversion_buffer.reset(g_allocate_samples(s.block_bytes));
    if (!s.conversion_buffer) {
      core::showErrorBox(core::kAllocationFailedMessage);
      return -1;
    }
  }
  if (dongle::resetBuffer() < 0 || !(s.worker = startThread(workerMain))) {
    s.conversion_buffer.reset();
    return -1;
  }
  raiseToTimeCritical(s.worker);
  return static_cast<int>(s.block_bytes / 2);
}

void stopStream() {
  core::PluginState& s = core::state();
  if (s.worker) {
    g_stop_requested.store(true);
    // The driver acts on a cancel only while its loop runs and forgets one
    // that comes earlier, so a single cancel right after the start could be
    // lost and the wait would never end. Cancel again until the worker is
    // gone; cancels that find the loop already ending do nothing.
    do {
      dongle::cancelReadLoop();
    } while (!waitForEnd(s.worker, kCancelRetryMs));
    releaseThread(s.worker);
    s.worker = nullptr;
    g_stop_requested.store(false);
  }
  if (!s.u8_mode) s.conversion_buffer.reset();
}

}  // namespace stream
