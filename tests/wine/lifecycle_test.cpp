// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Loading the DLL, InitHW/OpenHW/CloseHW, and the two message boxes of the
// device lifecycle, on the real platform: what a host sees through the
// results and the callback, and what the user sees on the screen.
#include <cstring>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

using LifecycleTest = WineTest;

TEST_F(LifecycleTest, InitHwReportsNameModelAndSampleFormat) {
  struct Case {
    const char* label;
    bool host_takes_u8;
    int type;
  };
  for (const Case& c : {Case{"16-bit host", false, 3}, Case{"8-bit host", true, 9}}) {
    SCOPED_TRACE(c.label);
    plugin_.unload();
    ASSERT_TRUE(plugin_.load());
    if (c.host_takes_u8) api().ExtIoSDRInfo(7, 0, nullptr);
    char name[16];
    char model[16];
    std::memset(name, 'x', sizeof name);
    std::memset(model, 'x', sizeof model);
    int type = 0;
    EXPECT_TRUE(api().InitHW(name, model, &type));
    EXPECT_STREQ(name, "Brastovinaradio");
    EXPECT_STREQ(model, "USB");
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(api().GetStatus(), 0);
  }
}

TEST_F(LifecycleTest, OpenHwOpensTheDongleAtTheStoredRateWithTheHiddenPanel) {
  fake::setDongleCount(2);
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel) << "OpenHW made no panel";
  EXPECT_FALSE(panel.isVisible());
  EXPECT_NE(GetWindowLongPtrW(panel.hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(fake::openHandles(), 1u);
  const auto dongle = fake::device(0);
  ASSERT_TRUE(dongle.has_value());
  EXPECT_TRUE(dongle->open);
  EXPECT_EQ(dongle->sample_rate_hz, 2400000u);
  EXPECT_EQ(api().GetHWSR(), 2400000);
  // Nothing raised during the start-up: a correction of 0 sends nothing, and
  // the start-up's row selections raise no command.
  EXPECT_TRUE(HostLog::notifications().empty());

  api().CloseHW();
  EXPECT_EQ(fake::openHandles(), 0u);
  EXPECT_FALSE(PanelWindow::find()) << "CloseHW left the panel";
  EXPECT_TRUE(windowsOfOurs().empty());
}

// Each box comes in front of the host's window, which had the foreground,
// and stays above it: the box has no owner, and a host whose thread waits
// in the call would look hung behind it.
TEST_F(LifecycleTest, NoDongleShowsItsMessageBoxAndInitHwFails) {
  const HostWindow host;
  ASSERT_EQ(GetForegroundWindow(), host.hwnd());
  fake::setDongleCount(0);
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  EXPECT_FALSE(api().InitHW(name, model, &type));
  const std::vector<MessageBoxSeen> boxes = takeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No RTL-SDR devices found");
  EXPECT_FALSE(boxes[0].has_owner);
  EXPECT_TRUE(boxes[0].only_ok_button);
  EXPECT_TRUE(boxes[0].error_icon);
  EXPECT_TRUE(boxes[0].topmost);
  EXPECT_TRUE(boxes[0].foreground);
}

TEST_F(LifecycleTest, FailedOpenShowsItsMessageBoxAndMakesNoPanel) {
  struct Case {
    const char* failing_call;
  };
  for (const Case& c : {Case{"rtlsdr_open"}, Case{"rtlsdr_set_sample_rate"}}) {
    SCOPED_TRACE(c.failing_call);
    const HostWindow host;
    char name[16] = {};
    char model[16] = {};
    int type = 0;
    ASSERT_TRUE(api().InitHW(name, model, &type));
    fake::scriptResult(c.failing_call, -1);
    EXPECT_FALSE(api().OpenHW());
    const std::vector<MessageBoxSeen> boxes = takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Couldn't open device!");
    EXPECT_FALSE(boxes[0].has_owner);
    EXPECT_TRUE(boxes[0].only_ok_button);
    EXPECT_TRUE(boxes[0].error_icon);
    EXPECT_TRUE(boxes[0].topmost);
    EXPECT_TRUE(boxes[0].foreground);
    EXPECT_FALSE(PanelWindow::find());
    // A rate refused after the open leaves the dongle open until CloseHW.
    api().CloseHW();
    EXPECT_EQ(fake::openHandles(), 0u);
  }
}

}  // namespace
}  // namespace wine_harness
