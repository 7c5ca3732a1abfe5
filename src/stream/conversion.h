// The 16-bit sample format: each unsigned 8-bit component of the driver's
// block, 128 standing for zero, becomes a signed 16-bit value from -128 to
// 127, without scaling. Runs on the worker for every block, so it must run
// at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stream {

// out[i] = in[i] - 128 for i in [0, count).
void convertToS16(const uint8_t* in, int16_t* out, std::size_t count);

}  // namespace stream
