// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The rtl_tcp wire format. The server opens with a 12-byte greeting: the
// magic "RTL0", the tuner type and the number of gain steps, both 32-bit
// big-endian; then it sends the dongle's raw unsigned 8-bit I/Q bytes
// without any framing, for as long as the connection lasts. The client sends
// 5-byte commands: one command byte and a 32-bit big-endian argument; the
// server never answers them. Leaves out everything the bytes do not say: a
// command's success, the gain list, the rate the dongle really runs at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace brastovina::remote {

constexpr std::size_t kGreetingBytes = 12;
constexpr std::size_t kCommandBytes = 5;

// The command bytes of Debian's rtl_tcp. Each calls the driver function of
// the same name on the server with the argument; the gain by index picks a
// row of the server's gain list.
enum class Command : uint8_t {
  kCenterFrequency = 0x01,
  kSampleRate = 0x02,
  kTunerGainMode = 0x03,
  kTunerGain = 0x04,
  kFrequencyCorrection = 0x05,
  kTunerIfGain = 0x06,  // argument: stage << 16 | gain (tenths of a dB, 16 bits)
  kTestMode = 0x07,
  kAgcMode = 0x08,
  kDirectSampling = 0x09,
  kOffsetTuning = 0x0a,
  kRtlXtal = 0x0b,
  kTunerXtal = 0x0c,
  kTunerGainByIndex = 0x0d,
  kBiasTee = 0x0e,
};

struct Greeting {
  uint32_t tuner_type;  // the server's rtlsdr_get_tuner_type
  uint32_t gain_count;  // the server's rtlsdr_get_tuner_gains count
};

// The greeting's fields; nullopt unless the bytes start with the magic.
std::optional<Greeting> parseGreeting(const std::array<uint8_t, kGreetingBytes>& bytes);

std::array<uint8_t, kCommandBytes> encodeCommand(Command command, uint32_t argument);

// Signed arguments travel as their two's complement, as the server reads
// them back into an int.
uint32_t signedArgument(int value);

// The IF-gain argument; the server reads the gain back as a signed 16-bit
// value, so gains outside -32768..32767 tenths of a dB cannot travel.
uint32_t ifGainArgument(int stage, int gain_tenth_db);

}  // namespace brastovina::remote
