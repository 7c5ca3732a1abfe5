// The conversion of a block to 16-bit samples. The plain loop is not
// vectorised by g++ 12 at -O2 (its cheap cost model refuses loops that need
// an epilogue), on Debian's compiler and on mingw-w64's alike, and then runs
// about eight times slower than the memory allows. So x86 gets the loop
// written with SSE2 intrinsics, which both compilers translate into the
// same instructions; a per-function optimisation attribute would leave the
// result to each compiler's vectoriser and its version instead.
//
// The choice is by CPU feature, not by platform, so it is made here.
#include "conversion.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace stream {

void convertToS16Portable(const uint8_t* in, int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(in[i] - 128);
}

#if defined(__SSE2__)

namespace {

constexpr std::size_t kStepBytes = 32;

// Zero-extends 16 bytes to 16-bit lanes and takes 128 away from each.
inline void convert16(__m128i bytes, int16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(128);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                   _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias));
}

}  // namespace

void convertToS16(const uint8_t* in, int16_t* out, std::size_t count) {
  // Two vectors per step halve the loop's own instructions per byte.
  const uint8_t* const steps_end = in + (count - count % kStepBytes);
  for (; in != steps_end; in += kStepBytes, out += kStepBytes) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    convert16(first, out);
    convert16(second, out + 16);
  }
  convertToS16Portable(in, out, count % kStepBytes);
}

#else

void convertToS16(const uint8_t* in, int16_t* out, std::size_t count) {
  convertToS16Portable(in, out, count);
}

#endif

}  // namespace stream
