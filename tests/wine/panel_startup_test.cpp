// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's start-up on the real dialog: what the lists, the correction
// edit and its up-down hold once OpenHW returns, from the defaults and from
// stored settings, and the correction that reaches the driver (and the
// host) while OpenHW is still running, through the edit's own change
// notification.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

// In list order: the tests use a row number as an index here, so row 3 is "2400000" and row 9 is
// "250000". Reordering these entries shifts every expected rate row below.
const std::vector<std::string> kRateRows = {"3200000", "2880000", "2560000", "2400000", "1800000",
                                            "1440000", "1280000", "1024000", "960000",  "250000"};
// Each entry ends in a space, and the comparison is exact, so trimming them would fail the test.
// The default row 6 is "64 ".
const std::vector<std::string> kBufferRows = {"1 ",  "2 ",  "4 ",   "8 ",  "16 ",
                                              "32 ", "64 ", "128 ", "256 "};
// The row number doubles as the value expected in the driver's direct_sampling: "Q input" is row 2
// and must arrive as 2.
const std::vector<std::string> kDirectSamplingRows = {"Disabled", "I input", "Q input"};
const std::vector<std::string> kIfModeRows = {"Default", "Linearity", "Sensitivity"};

using PanelStartupTest = WineTest;

TEST_F(PanelStartupTest, DefaultsFillEveryListAndTheCorrection) {
  // Two different names show that each row pairs its index with the right dongle; equal names
  // would hide a swap.
  fake::Dongle first;
  first.name = "Generic RTL2832U OEM";
  fake::Dongle second;
  second.name = "Ezcap USB 2.0 DVB-T/DAB/FM dongle";
  fake::setDongles({first, second});
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);

  EXPECT_EQ(panel.items(IDC_DEVICE_LIST),
            (std::vector<std::string>{"0: Generic RTL2832U OEM",
                                      "1: Ezcap USB 2.0 DVB-T/DAB/FM dongle"}));
  EXPECT_EQ(panel.selectedRow(IDC_DEVICE_LIST), 0);
  EXPECT_EQ(panel.items(IDC_DIRECT_SAMPLING_LIST), kDirectSamplingRows);
  EXPECT_EQ(panel.selectedRow(IDC_DIRECT_SAMPLING_LIST), 0);
  EXPECT_EQ(panel.items(IDC_SAMPLE_RATE_LIST), kRateRows);
  EXPECT_EQ(panel.selectedRow(IDC_SAMPLE_RATE_LIST), 3);
  EXPECT_EQ(panel.text(IDC_SAMPLE_RATE_LIST), "2400000");
  EXPECT_EQ(panel.items(IDC_BUFFER_SIZE_LIST), kBufferRows);
  EXPECT_EQ(panel.selectedRow(IDC_BUFFER_SIZE_LIST), 6);
  EXPECT_EQ(panel.items(IDC_IF_MODE_LIST), kIfModeRows);
  EXPECT_EQ(panel.selectedRow(IDC_IF_MODE_LIST), 0);
  EXPECT_EQ(panel.text(IDC_CORRECTION_EDIT), "0");
  // Four characters are just enough for the longest value in the range, "-999".
  EXPECT_EQ(SendMessageW(panel.control(IDC_CORRECTION_EDIT), EM_GETLIMITTEXT, 0, 0), 4);
  // UDM_GETRANGE32 returns the limits through the two pointers, the lower in WPARAM and the upper
  // in LPARAM.
  int lower = 0;
  int upper = 0;
  SendMessageW(panel.control(IDC_CORRECTION_UPDOWN), UDM_GETRANGE32,
               reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  EXPECT_EQ(lower, -999);
  EXPECT_EQ(upper, 999);
  EXPECT_TRUE(panel.isChecked(IDC_TUNER_AGC_BOX));
  EXPECT_FALSE(panel.isChecked(IDC_RTL_AGC_BOX));
  EXPECT_TRUE(panel.isChecked(IDC_OFFSET_TUNING_BOX));
  EXPECT_EQ(fake::device(0)->direct_sampling, 0);
}

TEST_F(PanelStartupTest, StoredSettingsSelectTheirRows) {
  struct Case {
    const char* label;
    // Index 8 picks the device, 7 direct sampling, 0 the sample rate, 5 the buffer size, 10 the IF
    // mode and 3 the correction. Settings a case leaves out must come up at their defaults.
    std::vector<std::pair<int, const char*>> stored;  // setting index, value
    int device_row, direct_sampling_row, rate_row, buffer_row, if_mode_row;
    const char* correction_text;
  };
  // With two dongles only device rows 0 and 1 exist, so 5 and -1 both fall back to row 0. A
  // correction of 1500 is cut to 999, the up-down's upper limit.
  const Case cases[] = {
      {"every list off its default",
       {{8, "1"}, {7, "2"}, {0, "9"}, {5, "0"}, {10, "2"}, {3, "-35"}},
       1,
       2,
       9,
       0,
       2,
       "-35"},
      {"device index beyond the dongles", {{8, "5"}}, 0, 0, 3, 6, 0, "0"},
      {"negative device index", {{8, "-1"}}, 0, 0, 3, 6, 0, "0"},
      {"correction clamped", {{3, "1500"}}, 0, 0, 3, 6, 0, "999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh load per case keeps one case's settings out of the next: the second case expects
    // rate row 3 although the first stored 9. The callback has to be registered again after each
    // load.
    plugin_.unload();
    ASSERT_TRUE(plugin_.load());
    api().SetCallback(&HostLog::callback);
    fake::setDongleCount(2);
    // Stored before the panel opens, because the rows are checked as OpenHW leaves them.
    for (const auto& [index, value] : c.stored) storeSetting(index, value);
    const PanelWindow panel = initAndOpen();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel.selectedRow(IDC_DEVICE_LIST), c.device_row);
    EXPECT_EQ(panel.selectedRow(IDC_DIRECT_SAMPLING_LIST), c.direct_sampling_row);
    EXPECT_EQ(panel.selectedRow(IDC_SAMPLE_RATE_LIST), c.rate_row);
    EXPECT_EQ(panel.text(IDC_SAMPLE_RATE_LIST), kRateRows[c.rate_row]);
    EXPECT_EQ(panel.selectedRow(IDC_BUFFER_SIZE_LIST), c.buffer_row);
    EXPECT_EQ(panel.selectedRow(IDC_IF_MODE_LIST), c.if_mode_row);
    EXPECT_EQ(panel.text(IDC_CORRECTION_EDIT), c.correction_text);
    // Looks at the dongle of the selected row, so the first case also shows that device 1, not
    // device 0, received the value 2.
    EXPECT_EQ(fake::device(static_cast<uint32_t>(c.device_row))->direct_sampling,
              c.direct_sampling_row);
    api().CloseHW();
  }
}

TEST_F(PanelStartupTest, DeviceListStopsAtSixteenRows) {
  fake::setDongleCount(20);
  const PanelWindow panel = initAndOpen();
  ASSERT_TRUE(panel);
  const std::vector<std::string> rows = panel.items(IDC_DEVICE_LIST);
  // Stops the test on a wrong size, since front and back are undefined on an empty vector.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows.front(), "0: Generic RTL2832U OEM");
  // Of the 20 dongles the first sixteen stay, so the last row carries index 15.
  EXPECT_EQ(rows.back(), "15: Generic RTL2832U OEM");
}

// The start-up writes the stored correction into the edit; the edit reports
// the change at once, and the correction handler hands the value to the
// driver and tells the host before OpenHW returns. With 0 nothing moves.
TEST_F(PanelStartupTest, StoredCorrectionReachesDriverAndHostDuringOpenHw) {
  struct Case {
    const char* stored;
    int driver_ppm;
    // The status codes the host must have received, in order; empty means no notification at all.
    std::vector<int32_t> notifications;
  };
  for (const Case& c : {Case{"12", 12, {101}}, Case{"0", 0, {}}, Case{"-7", -7, {101}}}) {
    SCOPED_TRACE(std::string("stored correction ") + c.stored);
    plugin_.unload();
    ASSERT_TRUE(plugin_.load());
    api().SetCallback(&HostLog::callback);
    storeSetting(3, c.stored);
    char name[16] = {};
    char model[16] = {};
    int type = 0;
    // InitHW and OpenHW are called separately here so that the logs can be cleared between them;
    // what is recorded afterwards comes from OpenHW alone.
    ASSERT_TRUE(api().InitHW(name, model, &type));
    HostLog::clear();
    fake::clearCalls();
    ASSERT_TRUE(openHW());
    // Recorded inside OpenHW: nothing was pumped since.
    EXPECT_EQ(HostLog::notifications(), c.notifications);
    EXPECT_EQ(fake::device(0)->freq_correction_ppm, c.driver_ppm);
    EXPECT_EQ(PanelWindow::find().text(IDC_CORRECTION_EDIT), c.stored);
    api().CloseHW();
  }
}

}  // namespace
}  // namespace wine_harness
