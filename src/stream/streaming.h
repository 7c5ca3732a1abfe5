// Reception: the worker thread that runs the dongle's read loop, the read
// callback that hands each block to the host, and their start and stop.
// Tuning and the panel's lists are the caller's.
//
// Lifecycle: idle (no worker held) -> startStream -> streaming (worker held)
// -> stopStream -> idle.
//
// Losses. The stream is lost when the driver's read loop ends without a
// stop, or when no whole block has come for the stall limit (stallLimitMs)
// while the loop runs. A loop that ended by itself is a hiccup first: the
// worker has the caller reopen the dongle and runs the loop again, up to
// kMaxResumes times within kResumeWindowMs and for at most the stall limit
// after each end, before it gives up. A watchdog thread, started and ended
// with the worker, looks for the stall; the read callback's part is one
// relaxed store per block. On a loss the dongle is marked lost, the caller's
// `on_loss` runs once (on the worker or the watchdog), the loop is cancelled
// and the worker ends but stays held: startStream answers -1 until
// stopStream, which then returns at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

inline constexpr int kMinStallLimitMs = 1000;
inline constexpr int kStallBlockPeriods = 4;
inline constexpr int kMaxResumes = 3;
inline constexpr int kResumeWindowMs = 2000;

// The longer of kMinStallLimitMs and kStallBlockPeriods block periods; a
// rate of 0 (no dongle) counts as the lowest rate the dongle takes.
int stallLimitMs(uint32_t block_bytes, uint32_t sample_rate_hz);

// What the stream asks of its caller, on the worker or the watchdog thread:
// `reopen` opens the lost dongle again with its live settings and tuning
// (false when it is not back); `on_loss` tells the host and the user.
struct LossHandlers {
  bool (*reopen)() = nullptr;
  void (*on_loss)() = nullptr;
};

// Answers the number of I/Q pairs in one block, or -1 (no device, a stream
// already held, no conversion buffer, reset or thread failure).
int startStream(LossHandlers handlers);

// Whether a stream is held (from a successful startStream to stopStream).
bool isHeld();

// Ends the worker and the watchdog (also before the driver's loop has
// begun) and frees the conversion buffer. Idempotent. Called on one of the
// stream's own threads (from inside the host's callback) it only asks the
// stream to end and returns at once; the next call elsewhere finishes it.
void stopStream();

// The block size of the next stream, in bytes; host's thread, never while a
// stream runs.
void setBlockBytes(uint32_t block_bytes);

// The driver's read callback, run on the worker for every completed
// transfer, with the stream's part (stream_state.h) as context: passes a
// block of exactly the block size to the host (converted in 16-bit mode)
// and drops anything else, empty deliveries included. Declared so the
// benchmark and the allocation check can call it as the driver does; the
// plug-in itself only hands it to the dongle's read loop.
void readCallback(unsigned char* data, uint32_t length, void* context);

// Where the conversion buffer comes from; tests replace it to make the
// allocation fail. It must allocate with new[] and report failure with null.
using SampleAllocator = int16_t* (*)(std::size_t samples);
void setSampleAllocator(SampleAllocator allocator);

}  // namespace stream
