#include "conversion.h"

namespace stream {

void convertToS16(const uint8_t* in, int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(in[i] - 128);
}

}  // namespace stream
