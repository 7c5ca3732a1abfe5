// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// How a scroll report of the gain slider settles on one of the tuner's
// steps, on a tuner with the steps 0, 0.9 and 1.4 dB. One table for both
// panels: the unit tests send each report to the headless panel, the wine
// scenarios make the ones a user can make (a drag of the thumb, an arrow
// key) on the real trackbar.
#pragma once

#include <cstdint>
#include <vector>

#include "panel/panel_controls.h"

namespace platform_cases {

struct GainSnapCase {
  const char* name;
  int32_t from_gain;     // step in force before the report
  int request;           // scroll request of the report (panel::kLineUp, ...)
  int32_t landing_gain;  // where the slider's own move left it
  int32_t settled_gain;  // the step the report settles on
  // A user makes this report on the real trackbar: a drag (let go where it
  // landed) or an arrow key, which moves the slider one line from the step.
  bool by_hand;
};

inline const std::vector<int>& gainSnapSteps() {
  static const std::vector<int> steps = {0, 9, 14};
  return steps;
}

inline const std::vector<GainSnapCase>& gainSnapCases() {
  static const std::vector<GainSnapCase> cases = {
      {"drag to 11 goes to the nearer 9", 0, panel::kThumbTrack, 11, 9, true},
      {"drag to 12 goes to the nearer 14", 0, panel::kThumbTrack, 12, 14, true},
      {"drag released at 4 goes down to 0", 9, panel::kThumbPosition, 4, 0, true},
      {"page down to 5 goes to the nearer 9", 14, panel::kPageDown, 5, 9, false},
      {"line down landing on 13 goes to 9", 14, panel::kLineDown, 13, 9, true},
      {"line down landing on 8 goes to 0", 9, panel::kLineDown, 8, 0, true},
      {"line up landing on 10 goes to 14", 9, panel::kLineUp, 10, 14, true},
      {"line up landing on 1 goes to 9", 0, panel::kLineUp, 1, 9, true},
      {"line up at 11 goes up although 9 is nearer", 0, panel::kLineUp, 11, 14, false},
      {"line down at 12 goes down although 14 is nearer", 14, panel::kLineDown, 12, 9, false},
      {"line up at the top stays", 14, panel::kLineUp, 15, 14, true},
      {"line down at the bottom stays", 0, panel::kLineDown, -1, 0, true},
      {"a report on a step keeps it", 9, panel::kEndScroll, 9, 9, false},
      {"a report on another step takes it", 0, panel::kTop, 14, 14, false},
  };
  return cases;
}

}  // namespace platform_cases
