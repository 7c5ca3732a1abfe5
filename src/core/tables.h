// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The constant tables and names several subsystems share: the offered sample
// rates, the block sizes, the product's name, and the rule that keeps a typed
// sample rate inside the bands the driver accepts.
#pragma once

#include <array>
#include <cstdint>

namespace core {

inline constexpr char kProductName[] = "Brastovinaradio";

struct SampleRateRow {
  uint32_t rate_hz;
  const char* label;  // as shown in the sample-rate list
};

inline constexpr std::array<SampleRateRow, 10> kSampleRateTable = {{
    {3200000, "3200000"},
    {2880000, "2880000"},
    {2560000, "2560000"},
    {2400000, "2400000"},
    {1800000, "1800000"},
    {1440000, "1440000"},
    {1280000, "1280000"},
    {1024000, "1024000"},
    {960000, "960000"},
    {250000, "250000"},
}};

// Block sizes in KiB; a block is the row's value times 1024 bytes, always a
// multiple of the 512 bytes the driver requires of a transfer length.
inline constexpr std::array<uint32_t, 9> kBufferSizeTableKib = {1, 2, 4, 8, 16, 32, 64, 128, 256};

// True when index names a row of a table of `rows` rows. The comparison is
// unsigned, so every negative index is outside.
constexpr bool isRow(int32_t index, std::size_t rows) {
  return static_cast<uint32_t>(index) < rows;
}

// The lowest rate the driver accepts.
inline constexpr uint32_t kLowestSampleRateHz = 225001;

// Moves a rate into the nearest band the driver accepts, 225001..300000 or
// 900001..3200000 Hz; a rate in the gap between the bands goes up to 900001.
constexpr uint32_t clampSampleRate(uint32_t rate_hz) {
  if (rate_hz < kLowestSampleRateHz) return kLowestSampleRateHz;
  if (rate_hz >= 300001 && rate_hz <= 900000) return 900001;
  if (rate_hz > 3200000) return 3200000;
  return rate_hz;
}

}  // namespace core
