// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The headless panel's up-down against the real control's stepping rule,
// the table the wine scenarios check the Win32 panel with.
#include <gtest/gtest.h>

#include <string>

#include "panel/headless/headless_panel_controls.h"
#include "plugin_fixture.h"
#include "up_down_steps.h"

namespace {

using HeadlessUpDown = testing_support::PluginFixture;

TEST_F(HeadlessUpDown, StepsFromTheBuddysNumberOrItsOwnPosition) {
  initAndOpen();
  panel::headless::HeadlessPanelControls& p = panel();
  for (const platform_cases::UpDownStep& step : platform_cases::upDownSteps()) {
    SCOPED_TRACE(std::string("\"") + step.text + "\" " + (step.steps > 0 ? "up" : "down"));
    p.setText(IDC_CORRECTION_EDIT, step.text);
    ASSERT_TRUE(p.userStepUpDown(step.steps));
    EXPECT_EQ(p.text(IDC_CORRECTION_EDIT), step.shown);
  }
}

}  // namespace
