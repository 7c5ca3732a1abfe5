// The 16-bit sample format: each unsigned 8-bit component of the driver's
// block, 128 standing for zero, becomes a signed 16-bit value from -128 to
// 127, without scaling or clipping. Runs on the worker for every block, so it
// must keep up with memory: on x86 (SSE2, always present on x86-64) it
// converts 32 bytes per step. Other CPUs get the portable loop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

// out[i] = in[i] - 128 for i in [0, count). Any alignment of either buffer;
// the buffers must not overlap. Any thread.
void convertToS16(const uint8_t* in, int16_t* out, std::size_t count);

// The same rule one byte at a time: what convertToS16 uses for the tail of a
// block and on CPUs without SSE2; kept callable to measure against it.
void convertToS16Portable(const uint8_t* in, int16_t* out, std::size_t count);

}  // namespace stream
