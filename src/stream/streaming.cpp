// The worker and its read callback. The callback is the hot path: per block
// it reads a few fields that cannot change while streaming, converts or
// passes the driver's buffer through, and calls the host. No lock, no
// allocation, no hand-off to another thread.
#include "streaming.h"

#include <new>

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
  if (s.stop_requested.load()) return;
  dongle::runReadLoop(readCallback, &s, s.block_bytes);
}

}  // namespace

void readCallback(unsigned char* data, uint32_t length, void* context) {
  const StreamState& s = *static_cast<const StreamState*>(context);
  const core::CoreState& host_link = core::state();
  const uint32_t block_bytes = s.block_bytes;
  const core::HostCallback host = host_link.host_callback;
  // length 0 can only match when no block size was ever set (no panel).
  if (!data || length != block_bytes || length == 0 || !host) return;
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

void setBlockBytes(uint32_t block_bytes) { state().block_bytes = block_bytes; }

int startStream() {
  StreamState& s = state();
  if (!dongle::isOpen() || s.worker) return -1;
  if (!core::state().u8_mode) {
    const SampleAllocator allocate = s.allocate_samples ? s.allocate_samples : allocateWithNew;
    s.conversion_buffer.reset(allocate(s.block_bytes));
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
  StreamState& s = state();
  if (s.worker) {
    s.stop_requested.store(true);
    // The driver acts on a cancel only while its loop runs and forgets one
    // that comes earlier, so a single cancel right after the start could be
    // lost and the wait would never end. Cancel again until the worker is
    // gone; cancels that find the loop already ending do nothing.
    do {
      dongle::cancelReadLoop();
    } while (!waitForEnd(s.worker, kCancelRetryMs));
    releaseThread(s.worker);
    s.worker = nullptr;
    s.stop_requested.store(false);
  }
  if (!core::state().u8_mode) s.conversion_buffer.reset();
}

}  // namespace stream
