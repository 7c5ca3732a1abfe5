// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The 16-bit conversion on each of its paths (the vector kernels this machine
// runs, the portable loop, and convertToS16 on the path chosen at load),
// against the rule written out here once more, out[i] = in[i] - 128, and
// against the portable loop: every byte value, every length around the
// vector steps, every alignment of both buffers within a cache line, and
// nothing written past the block. Then the choice of the path. Leaves speed
// to the benchmark. Built for the Windows DLLs' compilers too and run under
// wine, since their vector code is their own.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "stream/conversion.h"

namespace {

using stream::Conversion;
using stream::ConversionPath;

struct ConversionCase {
  std::string name;
  Conversion convert;  // nullptr: this build or this processor lacks the path
};
// The case as GoogleTest names its value (in ctest's names too): the path.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

std::vector<ConversionCase> conversionCases() {
  std::vector<ConversionCase> cases;
  for (ConversionPath path : stream::kConversionPaths) {
    cases.push_back({stream::conversionPathName(path), stream::conversionKernel(path)});
  }
  cases.push_back({"chosen_at_load", stream::convertToS16});
  return cases;
}

class StreamConversion : public testing::TestWithParam<ConversionCase> {
 protected:
  void SetUp() override {
    if (!GetParam().convert) GTEST_SKIP() << "not on this build or this processor";
  }
  Conversion convert() const { return GetParam().convert; }
};

constexpr int16_t kUntouched = 0x5a5a;
constexpr std::uintptr_t kCacheLineBytes = 64;

// Index of the first element of `v` that starts a cache line.
template <typename T>
std::size_t firstOnCacheLine(const std::vector<T>& v) {
  std::size_t i = 0;
  while (reinterpret_cast<std::uintptr_t>(v.data() + i) % kCacheLineBytes != 0) ++i;
  return i;
}

// Converts `bytes` from in_offset bytes into out_offset samples past a cache
// line boundary of a buffer filled with kUntouched, and checks each element
// against `expected` and those around them for kUntouched.
void expectConvertedAt(Conversion convert, const std::vector<uint8_t>& bytes,
                       const std::vector<int16_t>& expected, std::size_t in_offset,
                       std::size_t out_offset) {
  const std::size_t count = bytes.size();
  std::vector<uint8_t> in_buffer(in_offset + count + kCacheLineBytes);
  uint8_t* in = in_buffer.data() + firstOnCacheLine(in_buffer) + in_offset;
  std::copy(bytes.begin(), bytes.end(), in);
  std::vector<int16_t> out_buffer(out_offset + count + kCacheLineBytes, kUntouched);
  const std::size_t out_begin = firstOnCacheLine(out_buffer) + out_offset;
  convert(in, out_buffer.data() + out_begin, count);
  for (std::size_t i = 0; i < out_buffer.size(); ++i) {
    const bool inside = i >= out_begin && i < out_begin + count;
    const int16_t want = inside ? expected[i - out_begin] : kUntouched;
    if (out_buffer[i] != want) {
      ADD_FAILURE() << "count " << count << ", input offset " << in_offset << ", output offset "
                    << out_offset << ": element " << i << " is " << out_buffer[i] << ", expected "
                    << want;
      return;
    }
  }
}

std::vector<int16_t> byTheRule(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples;
  for (uint8_t b : bytes) samples.push_back(static_cast<int16_t>(int{b} - 128));
  return samples;
}

std::vector<int16_t> byThePortableLoop(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size());
  stream::convertToS16Portable(bytes.data(), samples.data(), bytes.size());
  return samples;
}

TEST_P(StreamConversion, EveryByteValueBecomesItsSignedSample) {
  std::vector<uint8_t> all(256);
  for (int v = 0; v < 256; ++v) all[static_cast<std::size_t>(v)] = static_cast<uint8_t>(v);
  expectConvertedAt(convert(), all, byTheRule(all), 0, 0);
  // The named points of the format.
  std::vector<int16_t> out(3);
  const uint8_t points[] = {0, 128, 255};
  convert()(points, out.data(), 3);
  EXPECT_EQ(out, (std::vector<int16_t>{-128, 0, 127}));
}

TEST_P(StreamConversion, AnyLengthAndAlignmentGivesWhatThePortableLoopGives) {
  // A pattern that puts different values into every lane of a step.
  std::vector<uint8_t> pattern(300);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    pattern[i] = static_cast<uint8_t>(i * 97 + 13);
  }
  for (std::size_t count = 0; count <= pattern.size(); ++count) {
    const std::vector<uint8_t> bytes(pattern.begin(), pattern.begin() + static_cast<long>(count));
    const std::vector<int16_t> expected = byThePortableLoop(bytes);
    ASSERT_EQ(expected, byTheRule(bytes)) << "count " << count;
    // Input offsets 0..31 bytes, output offsets 0..15 samples (32 bytes):
    // every placement of either buffer against a 32-byte vector.
    for (std::size_t in_offset = 0; in_offset < 32; ++in_offset) {
      for (std::size_t out_offset = 0; out_offset < 16; ++out_offset) {
        expectConvertedAt(convert(), bytes, expected, in_offset, out_offset);
      }
    }
  }
  // The block sizes the plug-in uses, odd ones beside them.
  for (std::size_t count : {1024u, 1025u, 65536u, 65535u, 262144u}) {
    std::vector<uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
    expectConvertedAt(convert(), bytes, byTheRule(bytes), 3, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, StreamConversion, testing::ValuesIn(conversionCases()),
                         [](const testing::TestParamInfo<ConversionCase>& info) {
                           return info.param.name;
                         });

TEST(StreamConversionChoice, TakesTheFastestPathUnlessAnAvailableOneIsNamed) {
  const Conversion sse2 = stream::conversionKernel(ConversionPath::kSse2);
  const Conversion avx2 = stream::conversionKernel(ConversionPath::kAvx2);
  const ConversionPath fastest = avx2   ? ConversionPath::kAvx2
                                 : sse2 ? ConversionPath::kSse2
                                        : ConversionPath::kPortable;
#if defined(__x86_64__) || defined(__SSE2__)
  EXPECT_NE(sse2, nullptr) << "every x86-64 processor and the 32-bit DLL's baseline have SSE2";
#endif
  const struct {
    const char* forced;
    ConversionPath expected;
  } cases[] = {
      {nullptr, fastest},
      {"", fastest},
      {"fastest", fastest},
      {"AVX2", fastest},
      {"avx2 ", fastest},
      {"portable", ConversionPath::kPortable},
      {"sse2", sse2 ? ConversionPath::kSse2 : fastest},
      {"avx2", avx2 ? ConversionPath::kAvx2 : fastest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stream::chooseConversionPath(c.forced), c.expected)
        << "BRASTOVINA_CONVERSION " << (c.forced ? c.forced : "unset");
  }
  // The choice made at load, for whatever this test runs with.
  EXPECT_EQ(stream::conversionPath(),
            stream::chooseConversionPath(std::getenv("BRASTOVINA_CONVERSION")));
}

}  // namespace
