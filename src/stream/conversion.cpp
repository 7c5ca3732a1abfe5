// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The conversion of a block to 16-bit samples: the portable loop, the SSE2
// and AVX2 kernels, and the choice between them. The plain loop is not
// vectorised by g++ 12 at -O2 (its cheap cost model refuses loops that need
// an epilogue), on Debian's compiler and on mingw-w64's alike, and then runs
// about sixteen times slower than the memory allows. So x86 gets the loops
// written with intrinsics, which both compilers translate into the same
// instructions; a per-function optimisation attribute would leave the result
// to each compiler's vectoriser and its version instead.
//
// The AVX2 kernel is compiled for AVX2 by a target attribute on it alone,
// not by compiling a file with -mavx2: that would let the compiler put AVX2
// instructions into the inline functions of any header the file includes,
// and the linker keep those copies for every caller. The choice is by CPU
// feature, not by platform, so it is made here, once: the pointer below is
// set while the module loads, before any stream can start, and only read
// after, so the read callback pays one indirect jump per block and no check.
#include "conversion.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define BRASTOVINA_HAVE_AVX2_KERNEL 1
#endif

namespace stream {

void convertToS16Portable(const uint8_t* in, int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(in[i] - 128);
}

namespace {

#if defined(__SSE2__)

constexpr std::size_t kSse2StepBytes = 32;

// Zero-extends 16 bytes to 16-bit lanes and takes 128 away from each.
inline void convert16Sse2(__m128i bytes, int16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(128);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_sub_epi16(_mm_unpacklo_epi8(bytes, zero), bias));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                   _mm_sub_epi16(_mm_unpackhi_epi8(bytes, zero), bias));
}

void convertToS16Sse2(const uint8_t* in, int16_t* out, std::size_t count) {
  // Two vectors per step halve the loop's own instructions per byte.
  const uint8_t* const steps_end = in + (count - count % kSse2StepBytes);
  for (; in != steps_end; in += kSse2StepBytes, out += kSse2StepBytes) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    convert16Sse2(first, out);
    convert16Sse2(second, out + 16);
  }
  convertToS16Portable(in, out, count % kSse2StepBytes);
}

#endif

#if defined(BRASTOVINA_HAVE_AVX2_KERNEL)

// One AVX2 vector holds 16 samples, made from 16 input bytes.
constexpr std::size_t kAvx2Samples = 16;
constexpr std::size_t kAvx2StepSamples = 4 * kAvx2Samples;
constexpr std::uintptr_t kAvx2VectorBytes = 32;

// vpmovzxbw straight from memory, then the bias taken away (g++ adds -128
// instead): two instructions and a store for 16 samples. Always inlined: passed as an argument, the
// bias would cross a call in memory, on a stack that 64-bit Windows code keeps only 16-byte
// aligned.
__attribute__((target("avx2"), always_inline)) inline void convert16Avx2(const uint8_t* in,
                                                                         int16_t* out,
                                                                         __m256i bias) {
  const __m256i samples =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_sub_epi16(samples, bias));
}

__attribute__((target("avx2"))) void convertToS16Avx2(const uint8_t* in, int16_t* out,
                                                      std::size_t count) {
  if (count < kAvx2Samples) {
    convertToS16Portable(in, out, count);
    return;
  }
  const __m256i bias = _mm256_set1_epi16(128);
  // The first 16 samples wherever the output lies; from there on every store
  // but the last starts on a 32-byte boundary of the output (which
  // 2-byte-aligned samples always reach within 16), so none of them splits a
  // cache line. The last vector ends at the block's end, overlapping samples
  // already written with the same values, so no block of 16 or more bytes
  // has a scalar tail.
  convert16Avx2(in, out, bias);
  const auto out_address = reinterpret_cast<std::uintptr_t>(out);
  std::size_t done = kAvx2Samples - (out_address % kAvx2VectorBytes) / sizeof(int16_t);
  // The loop's own work, one add and a compare, is counted once per 64.
  const std::size_t steps_end = done + (count - done) / kAvx2StepSamples * kAvx2StepSamples;
  for (; done != steps_end; done += kAvx2StepSamples) {
    convert16Avx2(in + done, out + done, bias);
    convert16Avx2(in + done + kAvx2Samples, out + done + kAvx2Samples, bias);
    convert16Avx2(in + done + 2 * kAvx2Samples, out + done + 2 * kAvx2Samples, bias);
    convert16Avx2(in + done + 3 * kAvx2Samples, out + done + 3 * kAvx2Samples, bias);
  }
  for (; count - done >= kAvx2Samples; done += kAvx2Samples) {
    convert16Avx2(in + done, out + done, bias);
  }
  if (done < count) convert16Avx2(in + count - kAvx2Samples, out + count - kAvx2Samples, bias);
}

// GCC's check reads the processor's feature bits and whether the system
// saves the 256-bit registers; it must be initialised explicitly when it
// may run before the constructors of the runtime library, as here.
bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

#endif

const ConversionPath g_path = chooseConversionPath(std::getenv("BRASTOVINA_CONVERSION"));
const Conversion g_conversion = conversionKernel(g_path);

}  // namespace

void convertToS16(const uint8_t* in, int16_t* out, std::size_t count) {
  g_conversion(in, out, count);
}

ConversionPath conversionPath() { return g_path; }

Conversion conversionKernel(ConversionPath path) {
  switch (path) {
    case ConversionPath::kPortable: return convertToS16Portable;
    case ConversionPath::kSse2:
#if defined(__SSE2__)
      return convertToS16Sse2;
#else
      return nullptr;
#endif
    case ConversionPath::kAvx2:
#if defined(BRASTOVINA_HAVE_AVX2_KERNEL)
      return processorHasAvx2() ? convertToS16Avx2 : nullptr;
#else
      return nullptr;
#endif
  }
  return nullptr;
}

ConversionPath chooseConversionPath(const char* forced) {
  ConversionPath fastest = ConversionPath::kPortable;
  for (ConversionPath path : kConversionPaths) {
    if (!conversionKernel(path)) continue;
    if (forced && std::strcmp(forced, conversionPathName(path)) == 0) return path;
    fastest = path;
  }
  return fastest;
}

const char* conversionPathName(ConversionPath path) {
  switch (path) {
    case ConversionPath::kPortable: return "portable";
    case ConversionPath::kSse2: return "sse2";
    case ConversionPath::kAvx2: return "avx2";
  }
  return "unknown";
}

}  // namespace stream
