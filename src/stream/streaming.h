// Reception: the worker thread that runs the dongle's read loop, the read
// callback that hands each block to the host, and their start and stop.
// Tuning and the panel's lists are the caller's.
//
// Lifecycle: idle (no worker held) -> startStream -> streaming (worker held)
// -> stopStream -> idle. When the read loop ends by itself (the dongle was lost) the worker
// ends but stays held: startStream answers -1 until stopStream, which then
// returns at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

// Answers the number of I/Q pairs in one block, or -1 (no device, a stream
// already held, no conversion buffer, reset or thread failure).
int startStream();

// Ends the worker (also before the driver's loop has begun) and frees the
// conversion buffer. Idempotent.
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
