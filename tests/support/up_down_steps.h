// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// How the correction's up-down steps, as the real control does it under
// wine: from the number its buddy edit shows when that is a whole number
// inside the range (blank counts as 0), otherwise from its own last
// position; at an end of the range it writes nothing. One table for both
// panels: the wine scenarios check the real control against it, the unit
// tests the headless panel.
//
// The up-down writes plain digits: without UDS_NOTHOUSANDS wine's writes
// "-,100" for -100, which reads back as 0 ppm.
#pragma once

#include <vector>

namespace platform_cases {

struct UpDownStep {
  const char* text;   // written into the edit before the step
  int steps;          // +1 one press of the up arrow, -1 of the down arrow
  const char* shown;  // the edit's text afterwards
};

// In this order: each step starts where the previous one left the up-down.
inline const std::vector<UpDownStep>& upDownSteps() {
  static const std::vector<UpDownStep> steps = {
      {"20", 1, "21"},      {"", 1, "1"},         {"5000", 1, "2"},     {"abc", 1, "3"},
      {"12ab", 1, "4"},     {" 7", 1, "8"},       {"0012", 1, "13"},    {"-", -1, "12"},
      {"999", 1, "999"},    {"-5", -1, "-6"},     {"-99", 1, "-98"},    {"+40", -1, "39"},
      {"-100", -1, "-101"}, {"-998", -1, "-999"}, {"-999", -1, "-999"}, {"998", 1, "999"},
  };
  return steps;
}

}  // namespace platform_cases
