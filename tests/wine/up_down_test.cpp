// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The correction's up-down as the real control steps it, checked against the
// table both panels share (up_down_steps.h): where it reads its start from,
// and that every step reaches the driver through the edit's change.
#include <windows.h>

#include <string>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"
#include "up_down_steps.h"

namespace wine_harness {
namespace {

using UpDownTest = WineTest;

TEST_F(UpDownTest, StepsFromTheBuddysNumberOrItsOwnPosition) {
  PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  const HWND edit = panel.control(IDC_CORRECTION_EDIT);
  for (const platform_cases::UpDownStep& step : platform_cases::upDownSteps()) {
    SCOPED_TRACE(std::string("\"") + step.text + "\" " + (step.steps > 0 ? "up" : "down"));
    SetWindowTextW(edit, widen(step.text).c_str());
    fake::clearCalls();
    panel.pressKey(edit, step.steps > 0 ? VK_UP : VK_DOWN);
    pumpMessages();
    EXPECT_EQ(panel.text(IDC_CORRECTION_EDIT), step.shown);
    if (std::string(step.text) != step.shown) {
      EXPECT_EQ(fake::callTexts("rtlsdr_set_freq_correction"),
                std::vector<std::string>{"rtlsdr_set_freq_correction(0, " +
                                         std::string(step.shown) + ")"});
    }
  }
}

}  // namespace
}  // namespace wine_harness
