// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A panel the platform cannot make, as in a host that never registered the
// common controls the template uses: each slider's creation fails, so the
// dialog's creation fails. OpenHW still succeeds, nobody is told, and every
// entry point goes on without a panel.
//
// Wine registers the common-control classes in every process whether the
// host asks or not, so the failure is made the way the dialog manager
// meets it: the trackbar windows are refused at creation (a CBT hook).
#include <windows.h>

#include <string>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

LRESULT CALLBACK refuseTrackbars(int code, WPARAM window, LPARAM lparam) {
  if (code == HCBT_CREATEWND) {
    wchar_t name[64] = {};
    GetClassNameW(reinterpret_cast<HWND>(window), name, 64);
    if (_wcsicmp(name, L"msctls_trackbar32") == 0) return 1;
  }
  return CallNextHookEx(nullptr, code, window, lparam);
}

class PanelCreationFailureTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    hook_ = SetWindowsHookExW(WH_CBT, refuseTrackbars, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook_, nullptr);
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook_);
    WineTest::TearDown();
  }

  HHOOK hook_ = nullptr;
};

TEST_F(PanelCreationFailureTest, OpenHwSucceedsWithoutAPanelAndTheRestWorks) {
  const PanelWindow panel = initAndOpen();
  EXPECT_FALSE(panel) << "a panel was made without its sliders";
  EXPECT_TRUE(windowsOfOurs().empty());
  EXPECT_TRUE(messageBoxTexts().empty()) << "the missing panel is not the user's to hear of";
  EXPECT_EQ(fake::openHandles(), 1u);
  EXPECT_EQ(api().GetHWSR(), 2400000);

  api().ShowGUI();
  api().SwitchGUI();
  api().HideGUI();
  pumpMessages();
  EXPECT_TRUE(windowsOfOurs().empty());

  // With no controls every setting reads 0.
  char name[1024];
  char value[1024];
  ASSERT_NE(api().ExtIoGetSetting, nullptr);
  ASSERT_EQ(api().ExtIoGetSetting(0, name, value), 0);
  EXPECT_EQ(std::string(name) + "=" + value, "SampleRate=0");
  EXPECT_EQ(api().SetHWLO64(100000000), 0);
  api().CloseHW();
  EXPECT_EQ(fake::openHandles(), 0u);

  // Once the controls can be made again, so can the panel.
  UnhookWindowsHookEx(hook_);
  hook_ = nullptr;
  EXPECT_TRUE(api().OpenHW());
  EXPECT_TRUE(PanelWindow::find());
  api().CloseHW();
}

}  // namespace
}  // namespace wine_harness
