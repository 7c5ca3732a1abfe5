// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The lock indicator on the screen: a failed tuning rewrites IDC_LOCK_LABEL and
// repaints the panel at once, so the user sees the red indicator without the
// host's message loop running in between; a good tuning brings green back.
#include <windows.h>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

// The colour on the screen just inside the label's top-left corner, where
// the centred text never reaches.
COLORREF onScreen(const PanelWindow& panel, int id) {
  POINT corner{1, 1};
  ClientToScreen(panel.control(id), &corner);
  const HDC screen = GetDC(nullptr);
  const COLORREF colour = GetPixel(screen, corner.x, corner.y);
  ReleaseDC(nullptr, screen);
  return colour;
}

using TuningTest = WineTest;

TEST_F(TuningTest, FailedTuningShowsPllNotLockedInRedAtOnce) {
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  api().ShowGUI();
  pumpMessages();
  EXPECT_EQ(api().SetHWLO64(100000000), 0);
  pumpMessages();
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(onScreen(panel, IDC_LOCK_LABEL), kGreen);

  // Nothing is pumped between the tuning and the look at the screen.
  fake::scriptResult("rtlsdr_set_center_freq", -1);
  EXPECT_EQ(api().SetHWLO64(105000000), -1);
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL NOT LOCKED");
  EXPECT_EQ(onScreen(panel, IDC_LOCK_LABEL), kRed);
  EXPECT_EQ(api().GetHWLO64(), 100000000) << "the last frequency the driver confirmed";

  EXPECT_EQ(api().SetHWLO64(106000000), 0);
  EXPECT_EQ(panel.text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(onScreen(panel, IDC_LOCK_LABEL), kGreen);
  EXPECT_TRUE(HostLog::notifications().empty());
}

}  // namespace
}  // namespace wine_harness
