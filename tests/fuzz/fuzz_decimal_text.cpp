// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// libFuzzer target: the one rule by which every decimal text is read, against
// an independent reference, the C library's strtoll in the "C" locale over
// the same text up to its first NUL, saturated to 32 bits. Also the
// correction clamp built on it. The input is the text itself, embedded NULs
// and all. Leaves out where the texts come from (settings, panel fields),
// which the other targets drive.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/decimal_text.h"

namespace {

int32_t referenceDecimal(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll saturates to the 64-bit limits itself; 32 bits is one clamp more.
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

[[noreturn]] void mismatch(const char* what, const std::string& text, long long ours,
                           long long reference) {
  std::fprintf(stderr, "%s of \"", what);
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      std::fputc(c, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", c);
    }
  }
  std::fprintf(stderr, "\": %lld, reference %lld\n", ours, reference);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t reference = referenceDecimal(text);  // stops at the first NUL, as C texts do

  // Read as the C texts the host and the controls hand over.
  const std::string_view as_c_text(text.c_str());
  const int32_t ours = core::parseDecimal(as_c_text);
  if (ours != reference) mismatch("parseDecimal", text, ours, reference);

  // The whole buffer, NULs included, reads alike: a NUL ends the number.
  const int32_t whole = core::parseDecimal(text);
  if (whole != reference) mismatch("parseDecimal over the NULs", text, whole, reference);

  const int32_t ppm = core::parseCorrectionPpm(as_c_text);
  const int32_t expected_ppm = reference < core::kMinCorrectionPpm   ? core::kMinCorrectionPpm
                               : reference > core::kMaxCorrectionPpm ? core::kMaxCorrectionPpm
                                                                     : reference;
  if (ppm != expected_ppm) mismatch("parseCorrectionPpm", text, ppm, expected_ppm);
  return 0;
}
