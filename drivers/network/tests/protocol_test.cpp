// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The wire format: greetings read, commands written, byte for byte.
#include "protocol.h"

#include <gtest/gtest.h>

namespace brastovina::remote {
namespace {

TEST(Greeting, ReadsBigEndianFieldsAfterTheMagic) {
  const std::array<uint8_t, kGreetingBytes> bytes = {'R', 'T', 'L', '0', 0, 0, 0, 5, 0, 0, 0, 29};
  const auto greeting = parseGreeting(bytes);
  ASSERT_TRUE(greeting);
  EXPECT_EQ(greeting->tuner_type, 5u);
  EXPECT_EQ(greeting->gain_count, 29u);

  // Four different bytes show the order: read the other way round, the type would be 0x04030201.
  // The 0xff on top checks that a high first byte stays an unsigned value.
  const std::array<uint8_t, kGreetingBytes> big = {'R', 'T', 'L', '0', 1, 2, 3, 4, 0xff, 0, 0, 1};
  EXPECT_EQ(parseGreeting(big)->tuner_type, 0x01020304u);
  EXPECT_EQ(parseGreeting(big)->gain_count, 0xff000001u);
}

TEST(Greeting, RefusesAnythingElse) {
  // Only the fourth byte differs from the greeting accepted above, so the whole magic has to be
  // compared.
  EXPECT_FALSE(parseGreeting({'R', 'T', 'L', '1', 0, 0, 0, 5, 0, 0, 0, 29}));
  EXPECT_FALSE(parseGreeting({'H', 'T', 'T', 'P', '/', '1', '.', '1', ' ', '2', '0', '0'}));
  EXPECT_FALSE(parseGreeting({}));
}

TEST(Command, OneByteThenTheArgumentBigEndian) {
  using Bytes = std::array<uint8_t, kCommandBytes>;
  // 100000000 is 0x05f5e100.
  EXPECT_EQ(encodeCommand(Command::kCenterFrequency, 100000000),
            (Bytes{0x01, 0x05, 0xf5, 0xe1, 0x00}));
  EXPECT_EQ(encodeCommand(Command::kSampleRate, 2400000), (Bytes{0x02, 0x00, 0x24, 0x9f, 0x00}));
  // The argument is the two's complement of the ppm: -5 is 0xfffffffb.
  EXPECT_EQ(encodeCommand(Command::kFrequencyCorrection, signedArgument(-5)),
            (Bytes{0x05, 0xff, 0xff, 0xff, 0xfb}));
  // The stage is in the upper 16 bits and the gain in the lower: 6 and 150 (0x96) give 0x00060096.
  EXPECT_EQ(encodeCommand(Command::kTunerIfGain, ifGainArgument(6, 150)),
            (Bytes{0x06, 0x00, 0x06, 0x00, 0x96}));
  // A negative gain is cut to 16 bits, -30 being 0xffe2, so its sign does not spill into the
  // stage.
  EXPECT_EQ(encodeCommand(Command::kTunerIfGain, ifGainArgument(1, -30)),
            (Bytes{0x06, 0x00, 0x01, 0xff, 0xe2}));
  EXPECT_EQ(encodeCommand(Command::kBiasTee, 1), (Bytes{0x0e, 0, 0, 0, 1}));
}

}  // namespace
}  // namespace brastovina::remote
