// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The shared rules: reading decimal texts and keeping a typed rate inside
// the driver's bands.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/decimal_text.h"
#include "core/tables.h"

namespace {

struct DecimalCase {
  const char* text;
  int32_t value;
};

// Leading whitespace is skipped, one sign may follow, and reading stops at the first non-digit, so
// "1 2" gives 1. With no digit directly after the sign the result is 0. Values out of range stick
// at the int32_t limits instead of wrapping, and leading zeros must not count as overflow.
TEST(DecimalText, ReadsByTheOneRule) {
  const DecimalCase cases[] = {
      {"0", 0},
      {"12", 12},
      {"-3", -3},
      {"+7", 7},
      {"  \t\n42", 42},
      {"12abc", 12},
      {"1 2", 1},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"+-5", 0},
      {" - 5", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX},
      {"-99999999999999999999999999", INT32_MIN},
      {"000000000000000000000000012", 12},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(core::parseDecimal(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

// -1000 lies one past the lower bound and -999 on it, so an off-by-one in the clamp shows.
TEST(DecimalText, CorrectionIsClampedToItsRange) {
  EXPECT_EQ(core::parseCorrectionPpm("5000"), 999);
  EXPECT_EQ(core::parseCorrectionPpm("-1000"), -999);
  EXPECT_EQ(core::parseCorrectionPpm("-999"), -999);
  EXPECT_EQ(core::parseCorrectionPpm("12"), 12);
}

// The bands are 225001 to 300000 and 900001 to 3200000. A rate in the gap goes up, not to the
// nearer edge: 300001 becomes 900001.
TEST(ClampSampleRate, KeepsRatesInTheDriversBands) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 225001},        {100, 225001},      {225001, 225001},   {300000, 300000},
      {300001, 900001},   {900000, 900001},   {900001, 900001},   {2400000, 2400000},
      {3200000, 3200000}, {3200001, 3200000}, {5000000, 3200000}, {UINT32_MAX, 3200000},
  };
  for (const auto& [asked, clamped] : cases) {
    EXPECT_EQ(core::clampSampleRate(asked), clamped) << "rate " << asked;
  }
}

// Taken as unsigned, -1 is 4294967295, so an upper-bound test alone rejects negative rows.
TEST(Tables, RowsAreComparedUnsigned) {
  EXPECT_TRUE(core::isRow(0, 10));
  EXPECT_TRUE(core::isRow(9, 10));
  EXPECT_FALSE(core::isRow(10, 10));
  EXPECT_FALSE(core::isRow(-1, 10));
  EXPECT_FALSE(core::isRow(INT32_MIN, 10));
}

}  // namespace
