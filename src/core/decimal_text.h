// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The one rule by which every decimal text is read: setting values from the
// host, the correction field and the typed sample rate.
#pragma once

#include <cstdint>
#include <string_view>

namespace core {

// Leading white space is skipped, one sign is allowed, digits are read up to
// the first other character; no digits gives 0, and a number beyond the
// 32-bit signed range gives the nearest limit.
int32_t parseDecimal(std::string_view text);

// parseDecimal clamped to the correction range, -999..999 ppm.
int32_t parseCorrectionPpm(std::string_view text);

// parseDecimal taken as unsigned, so a negative number counts as a huge
// one, and brought into the bands the driver accepts (clampSampleRate).
uint32_t parseSampleRate(std::string_view text);

inline constexpr int32_t kMinCorrectionPpm = -999;
inline constexpr int32_t kMaxCorrectionPpm = 999;

}  // namespace core
