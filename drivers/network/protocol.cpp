// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "protocol.h"

#include <cstring>

namespace brastovina::remote {
namespace {

// Converts between rtl_tcp's bytes and integers with shifts, so the result does not depend on the
// host's byte order. Nothing here keeps state or does I/O.
uint32_t readBigEndian(const uint8_t* bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
         uint32_t{bytes[3]};
}

}  // namespace

std::optional<Greeting> parseGreeting(const std::array<uint8_t, kGreetingBytes>& bytes) {
  if (std::memcmp(bytes.data(), "RTL0", 4) != 0) return std::nullopt;
  return Greeting{readBigEndian(bytes.data() + 4), readBigEndian(bytes.data() + 8)};
}

std::array<uint8_t, kCommandBytes> encodeCommand(Command command, uint32_t argument) {
  // kTunerGain with 496 (0x1f0) gives 04 00 00 01 f0.
  return {static_cast<uint8_t>(command), static_cast<uint8_t>(argument >> 24),
          static_cast<uint8_t>(argument >> 16), static_cast<uint8_t>(argument >> 8),
          static_cast<uint8_t>(argument)};
}

uint32_t signedArgument(int value) { return static_cast<uint32_t>(value); }

uint32_t ifGainArgument(int stage, int gain_tenth_db) {
  // The mask keeps a negative gain's sign bits out of the stage: stage 2 with -30 gives
  // 0x0002ffe2.
  return static_cast<uint32_t>(stage) << 16 | (static_cast<uint32_t>(gain_tenth_db) & 0xffff);
}

}  // namespace brastovina::remote
