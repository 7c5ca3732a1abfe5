// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Showing and hiding the panel from the host: ShowGUI, HideGUI and
// SwitchGUI on the real window, the foreground they leave, and that they
// do nothing while there is no panel.
#include <windows.h>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

class PanelVisibilityTest : public WineTest {
 protected:
  void callAllThree() {
    api().ShowGUI();
    api().HideGUI();
    api().SwitchGUI();
    api().ShowGUI();
    pumpMessages();
  }
};

TEST_F(PanelVisibilityTest, ShowHideAndSwitchFollowTheHost) {
  const HostWindow host;
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  SetForegroundWindow(host.hwnd());
  pumpMessages();
  EXPECT_FALSE(panel.isVisible());

  api().ShowGUI();
  pumpMessages();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_TRUE(panel.isForeground());

  api().HideGUI();
  pumpMessages();
  EXPECT_FALSE(panel.isVisible());
  api().HideGUI();
  EXPECT_FALSE(panel.isVisible());

  // Switching shows the hidden panel but leaves the foreground to the host.
  SetForegroundWindow(host.hwnd());
  pumpMessages();
  api().SwitchGUI();
  pumpMessages();
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(GetForegroundWindow(), host.hwnd());
  api().SwitchGUI();
  pumpMessages();
  EXPECT_FALSE(panel.isVisible());
}

TEST_F(PanelVisibilityTest, WithoutAPanelTheyDoNothing) {
  callAllThree();  // before InitHW and OpenHW
  EXPECT_TRUE(windowsOfOurs().empty());

  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  api().CloseHW();
  EXPECT_FALSE(IsWindow(panel.hwnd()));
  callAllThree();
  EXPECT_TRUE(windowsOfOurs().empty());
}

}  // namespace
}  // namespace wine_harness
