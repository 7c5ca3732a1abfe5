// The 16-bit conversion, vectorised and portable, against the rule written
// out here once more: out[i] = in[i] - 128. Covers every byte value, every
// length around the vector step and every alignment of both buffers, and
// that nothing is written past the block. Leaves speed to the benchmark.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "stream/conversion.h"

namespace {

using Conversion = void (*)(const uint8_t*, int16_t*, std::size_t);

struct ConversionCase {
  const char* name;
  Conversion convert;
};

const ConversionCase kConversions[] = {
    {"convertToS16", stream::convertToS16},
    {"convertToS16Portable", stream::convertToS16Portable},
};

constexpr int16_t kUntouched = 0x5a5a;

// Converts `count` bytes from in_offset into out_offset of a buffer filled
// with kUntouched, and checks each element written and those around them.
void expectConvertedAt(Conversion convert, const std::vector<uint8_t>& bytes, std::size_t in_offset,
                       std::size_t out_offset) {
  const std::size_t count = bytes.size();
  std::vector<uint8_t> in(in_offset + count);
  std::copy(bytes.begin(), bytes.end(), in.begin() + static_cast<long>(in_offset));
  std::vector<int16_t> out(out_offset + count + 16, kUntouched);
  convert(in.data() + in_offset, out.data() + out_offset, count);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool inside = i >= out_offset && i < out_offset + count;
    const int16_t expected =
        inside ? static_cast<int16_t>(int{bytes[i - out_offset]} - 128) : kUntouched;
    if (out[i] != expected) {
      ADD_FAILURE() << "count " << count << ", input offset " << in_offset << ", output offset "
                    << out_offset << ": element " << i << " is " << out[i] << ", expected "
                    << expected;
      return;
    }
  }
}

TEST(StreamConversion, EveryByteValueBecomesItsSignedSample) {
  std::vector<uint8_t> all(256);
  for (int v = 0; v < 256; ++v) all[static_cast<std::size_t>(v)] = static_cast<uint8_t>(v);
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(c.name);
    expectConvertedAt(c.convert, all, 0, 0);
    // The named points of the format.
    std::vector<int16_t> out(3);
    const uint8_t points[] = {0, 128, 255};
    c.convert(points, out.data(), 3);
    EXPECT_EQ(out, (std::vector<int16_t>{-128, 0, 127}));
  }
}

TEST(StreamConversion, AnyLengthAndAlignmentConvertsExactlyTheBlock) {
  // A pattern that puts different values into every lane of a step.
  std::vector<uint8_t> pattern(300);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    pattern[i] = static_cast<uint8_t>(i * 97 + 13);
  }
  for (const ConversionCase& c : kConversions) {
    SCOPED_TRACE(c.name);
    for (std::size_t count = 0; count <= 130; ++count) {
      const std::vector<uint8_t> bytes(pattern.begin(), pattern.begin() + static_cast<long>(count));
      for (std::size_t in_offset = 0; in_offset < 16; ++in_offset) {
        for (std::size_t out_offset = 0; out_offset < 8; ++out_offset) {
          expectConvertedAt(c.convert, bytes, in_offset, out_offset);
        }
      }
    }
    // The block sizes the plug-in uses, odd ones beside them.
    for (std::size_t count : {1024u, 1025u, 65536u, 65535u, 262144u}) {
      std::vector<uint8_t> bytes(count);
      for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
      expectConvertedAt(c.convert, bytes, 3, 1);
    }
  }
}

}  // namespace
