// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Saturating decimal reading, written by hand because strtol's result
// depends on the platform's `long` (32 bits on Windows, 64 natively) and on
// errno, and the plug-in must read texts alike on every build.
#include "decimal_text.h"

#include <algorithm>
#include <limits>

#include "tables.h"

namespace core {

namespace {

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

int32_t parseDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate the magnitude in 64 bits and stop growing it once it is past
  // any 32-bit value, so arbitrarily long digit runs cannot overflow.
  constexpr int64_t kPastRange = int64_t{1} << 32;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min(magnitude * 10 + (text[i] - '0'), kPastRange);
  }
  const int64_t value = negative ? -magnitude : magnitude;
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t parseCorrectionPpm(std::string_view text) {
  return std::clamp(parseDecimal(text), kMinCorrectionPpm, kMaxCorrectionPpm);
}

uint32_t parseSampleRate(std::string_view text) {
  return clampSampleRate(static_cast<uint32_t>(parseDecimal(text)));
}

}  // namespace core
