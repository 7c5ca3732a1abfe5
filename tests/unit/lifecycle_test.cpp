// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Negotiation with the host and the dongle's lifecycle: InitHW, OpenHW,
// CloseHW, the panel's start-up and its visibility.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/headless/headless_message_box.h"
#include "dongle/dongle.h"
#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "plugin_fixture.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using testing_support::PluginFixture;

// Drives the plug-in's exported entry points against a fake RTL-SDR driver and a headless panel,
// then checks the driver calls, notifications, message boxes and settings that follow. A test
// opens through initAndOpen(), or calls InitHW and OpenHW itself where one of them should fail or
// something must be set between them. The fake driver, the plug-in state and the current panel are
// shared by the whole process, so dongle counts, stored settings and scripted results must be in
// place before the open that is to meet them.
class Lifecycle : public PluginFixture {};

// The calls the dongle receives up to and including the device names,
// where the gain column begins.
std::vector<std::string> callsUntilDeviceNames() {
  std::vector<std::string> texts;
  for (const fake::Call& call : fake::calls()) {
    texts.push_back(call.text());
    // Tested after the push, so the first name query is itself the last entry. Without such a
    // query the whole log comes back and the comparison fails on its length.
    if (call.function == "rtlsdr_get_device_name") break;
  }
  return texts;
}

TEST_F(Lifecycle, DefaultsReachTheDriverInStartUpOrder) {
  initAndOpen();
  // ElementsAre compares number and order, so an added, missing or moved driver call fails here.
  EXPECT_THAT(callsUntilDeviceNames(),
              ElementsAre("rtlsdr_get_device_count()",
                          // the serial, so that the dongle can be found again after a loss
                          "rtlsdr_get_device_usb_strings(0, 0, 0, 1)", "rtlsdr_open(1, 0)",
                          "rtlsdr_set_sample_rate(0, 2400000)", "rtlsdr_set_direct_sampling(0, 0)",
                          "rtlsdr_set_tuner_gain_mode(0, 0)", "rtlsdr_set_agc_mode(0, 0)",
                          "rtlsdr_set_offset_tuning(0, 1)",
                          // once from the correction field's change, once from the step itself
                          "rtlsdr_set_freq_correction(0, 0)", "rtlsdr_set_freq_correction(0, 0)",
                          "rtlsdr_get_device_name(0)"));
  // The default correction of 0 announces nothing, while a stored 12 gives one 101.
  EXPECT_TRUE(notifications().empty());

  auto& p = panel();
  EXPECT_FALSE(p.isVisible());
  EXPECT_THAT(p.items(IDC_DIRECT_SAMPLING_LIST), ElementsAre("Disabled", "I input", "Q input"));
  EXPECT_EQ(p.selectedRow(IDC_DIRECT_SAMPLING_LIST), 0);
  EXPECT_THAT(p.items(IDC_IF_MODE_LIST), ElementsAre("Default", "Linearity", "Sensitivity"));
  EXPECT_EQ(p.selectedRow(IDC_IF_MODE_LIST), 0);
  EXPECT_TRUE(p.isChecked(IDC_TUNER_AGC_BOX));
  EXPECT_FALSE(p.isChecked(IDC_RTL_AGC_BOX));
  EXPECT_TRUE(p.isChecked(IDC_OFFSET_TUNING_BOX));
  EXPECT_EQ(p.text(IDC_CORRECTION_EDIT), "0");
  EXPECT_THAT(p.items(IDC_DEVICE_LIST), ElementsAre("0: Generic RTL2832U OEM"));
  EXPECT_EQ(p.selectedRow(IDC_DEVICE_LIST), 0);
  EXPECT_THAT(p.items(IDC_SAMPLE_RATE_LIST),
              ElementsAre("3200000", "2880000", "2560000", "2400000", "1800000", "1440000",
                          "1280000", "1024000", "960000", "250000"));
  // Rows count from 0, so row 3 is 2400000, the rate the driver was given above.
  EXPECT_EQ(p.selectedRow(IDC_SAMPLE_RATE_LIST), 3);
  EXPECT_EQ(p.text(IDC_SAMPLE_RATE_LIST), "2400000");
  EXPECT_THAT(p.items(IDC_BUFFER_SIZE_LIST),
              ElementsAre("1 ", "2 ", "4 ", "8 ", "16 ", "32 ", "64 ", "128 ", "256 "));
  EXPECT_EQ(p.selectedRow(IDC_BUFFER_SIZE_LIST), 6);
  // Row 6 is the 64 entry, and 64 * 1024 is 65536 bytes.
  EXPECT_EQ(white_box::blockBytes(), 65536u);
  EXPECT_EQ(fake::device(0)->sample_rate_hz, 2400000u);
}

// One order of host announcements around InitHW and the sample type it must then report. In
// other_info_before_init, 0 means that no further code is sent.
struct SampleFormatCase {
  const char* name;
  bool announce_u8_before_init;
  bool announce_u8_after_init;
  int other_info_before_init;
  int expected_type;
};

TEST_F(Lifecycle, InitHwReportsNameModelAndSampleFormat) {
  const SampleFormatCase cases[] = {
      {"no announcement", false, false, 0, 3},
      {"8-bit announced", true, false, 0, 9},
      {"announced too late", false, true, 0, 3},
      {"another code", false, false, 6, 3},
  };
  for (const SampleFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // An announcement outlives the call that made it. Without this reset the 8-bit request of the
    // second case would still hold in the third, which expects 3.
    extio::resetPlugin();
    if (c.announce_u8_before_init) ExtIoSDRInfo(7, 0, nullptr);
    if (c.other_info_before_init) ExtIoSDRInfo(c.other_info_before_init, 0, nullptr);
    char name[16];
    char model[16];
    // Filled with a non-zero byte, so the string comparisons hold only if InitHW writes the
    // terminators itself. The name's 15 characters and its terminator fill all 16 bytes.
    std::memset(name, 'x', sizeof name);
    std::memset(model, 'x', sizeof model);
    int type = 0;
    ASSERT_TRUE(InitHW(name, model, &type));
    // InitHW has already reported its type here, so the request must change neither that answer
    // nor the mode checked below.
    if (c.announce_u8_after_init) ExtIoSDRInfo(7, 0, nullptr);
    EXPECT_STREQ(name, "Brastovinaradio");
    EXPECT_STREQ(model, "USB");
    EXPECT_EQ(type, c.expected_type);
    EXPECT_EQ(white_box::u8Mode(), c.expected_type == 9);
  }
}

TEST_F(Lifecycle, NoDongleIsReportedAndLeavesTheFormatOpen) {
  fake::setDongleCount(0);
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  EXPECT_FALSE(InitHW(name, model, &type));
  EXPECT_THAT(messageBoxes(), ElementsAre("No RTL-SDR devices found"));
  EXPECT_EQ(dongle::deviceCount(), 0u);
  // InitHW did not succeed, so the host may still ask for 8-bit samples.
  ExtIoSDRInfo(7, 0, nullptr);
  // There is no reset in between: the request made after the failed InitHW has to carry over to
  // this one, which then reports 9 instead of 3.
  fake::setDongleCount(1);
  ASSERT_TRUE(InitHW(name, model, &type));
  EXPECT_EQ(type, 9);
}

TEST_F(Lifecycle, TwentyDonglesGiveSixteenRows) {
  fake::setDongleCount(20);
  initAndOpen();
  const auto& rows = panel().items(IDC_DEVICE_LIST);
  // The list stops at 16 rows, labelled 0 to 15, so dongles 16 to 19 cannot be picked.
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows.front(), "0: Generic RTL2832U OEM");
  EXPECT_EQ(rows.back(), "15: Generic RTL2832U OEM");
}

TEST_F(Lifecycle, StoredDeviceIndexBeyondTheDonglesOpensTheFirst) {
  // With two dongles the valid indices are 0 and 1: 2 is the first one past the end, and -1 lies
  // below the range.
  for (int32_t stored : {5, 2, -1}) {
    SCOPED_TRACE(stored);
    // Closes the previous round's dongle before the fake driver is reset beneath it. In the first
    // round nothing is open yet.
    CloseHW();
    fake::reset();
    extio::resetPlugin();
    fake::setDongleCount(2);
    storeSetting(kDevice, stored);
    initAndOpen();
    EXPECT_EQ(fake::callTexts("rtlsdr_open"), std::vector<std::string>{"rtlsdr_open(1, 0)"});
    // The fallback is also written back, so the stored index agrees with the dongle in use.
    EXPECT_EQ(white_box::storedSettings().device_index, 0);
    EXPECT_EQ(panel().selectedRow(IDC_DEVICE_LIST), 0);
  }
}

TEST_F(Lifecycle, StoredDeviceIndexInRangeOpensThatDongle) {
  fake::setDongleCount(2);
  storeSetting(kDevice, 1);
  initAndOpen();
  EXPECT_EQ(fake::callTexts("rtlsdr_open"), std::vector<std::string>{"rtlsdr_open(1, 1)"});
  EXPECT_EQ(panel().selectedRow(IDC_DEVICE_LIST), 1);
}

TEST_F(Lifecycle, StoredCorrectionIsAppliedAndAnnouncedDuringOpen) {
  storeSetting(kFreqCorrection, 12);
  initAndOpen();
  // Two driver calls but one notification, because only the call that changes the correction is
  // announced.
  EXPECT_THAT(notifications(), ElementsAre(101));
  EXPECT_EQ(fake::device(0)->freq_correction_ppm, 12);
  EXPECT_EQ(panel().text(IDC_CORRECTION_EDIT), "12");
  // The step's own call comes after the handler's and finds 12 in force.
  EXPECT_THAT(
      fake::callTexts("rtlsdr_set_freq_correction"),
      ElementsAre("rtlsdr_set_freq_correction(0, 12)", "rtlsdr_set_freq_correction(0, 12)"));
}

TEST_F(Lifecycle, StoredCorrectionOutOfRangeIsClampedAndStoredBack) {
  // Written straight into the settings instead of through storeSetting, so that the open itself
  // meets the -5000 and has to limit it.
  white_box::storedSettings().correction_ppm = -5000;
  initAndOpen();
  EXPECT_EQ(white_box::storedSettings().correction_ppm, -999);
  EXPECT_EQ(panel().text(IDC_CORRECTION_EDIT), "-999");
  EXPECT_EQ(fake::device(0)->freq_correction_ppm, -999);
}

TEST_F(Lifecycle, OpenFailureIsReported) {
  char name[16], model[16];
  int type;
  // One InitHW serves all three rounds, so a failed OpenHW must leave things fit for another
  // attempt.
  ASSERT_TRUE(InitHW(name, model, &type));
  for (int result : {-1, -12, 0}) {  // 0: the driver's "success" that gives no handle
    SCOPED_TRACE(result);
    // Boxes add up until cleared, and the check below expects exactly one per round.
    core::headless::clearMessageBoxes();
    fake::scriptResult("rtlsdr_open", result);
    EXPECT_FALSE(OpenHW());
    EXPECT_THAT(messageBoxes(), ElementsAre("Couldn't open device!"));
    EXPECT_EQ(fake::openHandles(), 0u);
    EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
  }
}

TEST_F(Lifecycle, RateFailureAtOpenKeepsTheDeviceAndMakesNoPanel) {
  char name[16], model[16];
  int type;
  ASSERT_TRUE(InitHW(name, model, &type));
  fake::scriptResult("rtlsdr_set_sample_rate", -22);
  EXPECT_FALSE(OpenHW());
  EXPECT_THAT(messageBoxes(), ElementsAre("Couldn't open device!"));
  // The dongle was already open when the rate was refused, and the failing OpenHW does not close
  // it. The handle stays until CloseHW, unlike after a failed rtlsdr_open.
  EXPECT_EQ(fake::openHandles(), 1u);
  EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
  CloseHW();
  EXPECT_EQ(fake::openHandles(), 0u);
}

TEST_F(Lifecycle, PanelThatCannotBeCreatedIsNotAnError) {
  char name[16], model[16];
  int type;
  ASSERT_TRUE(InitHW(name, model, &type));
  panel::headless::HeadlessPanelControls::failNextCreation();
  // The dongle works without its panel, so the open still succeeds and shows no message.
  EXPECT_TRUE(OpenHW());
  EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
  EXPECT_TRUE(messageBoxes().empty());
  // The missing panel reads 0, as a window that does not exist does.
  EXPECT_EQ(ExtIoGetActualSrateIdx(), 0);
  ShowGUI();
  SwitchGUI();
  HideGUI();
}

TEST_F(Lifecycle, CloseReleasesDeviceAndPanelAndKeepsTheRest) {
  initAndOpen();
  ASSERT_EQ(SetAttenuator(11), 0);  // an R820T step: 197
  ASSERT_EQ(ExtIoSetMGC(3), 0);     // IF level value 4
  ASSERT_EQ(SetHWLO64(0), -1);      // out of range: PllState 1
  CloseHW();
  EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
  // The gain list goes with the panel, while the gain, the IF level and the lock status below
  // outlive it.
  EXPECT_EQ(gainStepCount(), 0);
  EXPECT_EQ(fake::openHandles(), 0u);
  EXPECT_EQ(white_box::currentGainTenthDb(), 197);
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 3);
  EXPECT_EQ(white_box::lockStatus(), 1);
  CloseHW();  // a second close finds nothing to do
}

TEST_F(Lifecycle, SecondOpenReleasesTheFirstDeviceAndPanel) {
  initAndOpen();
  ASSERT_TRUE(OpenHW());
  EXPECT_EQ(fake::openHandles(), 1u);
  // Two opens and one close leave the single handle counted above, so the first dongle was
  // released exactly once.
  EXPECT_EQ(fake::callCount("rtlsdr_close"), 1u);
  EXPECT_NE(panel::headless::HeadlessPanelControls::current(), nullptr);
}

TEST_F(Lifecycle, GuiCallsWithoutPanelDoNothing) {
  // Called once before any panel exists and again after CloseHW has removed it, since both states
  // have to be tolerated.
  ShowGUI();
  HideGUI();
  SwitchGUI();
  initAndOpen();
  CloseHW();
  ShowGUI();
  HideGUI();
  SwitchGUI();
  EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
}

TEST_F(Lifecycle, SwitchGuiTogglesWithoutTakingTheForeground) {
  initAndOpen();
  auto& p = panel();
  SwitchGUI();
  EXPECT_TRUE(p.isVisible());
  // SwitchGUI only makes the panel visible; ShowGUI below also brings it to the front.
  EXPECT_FALSE(p.isForeground());
  SwitchGUI();
  EXPECT_FALSE(p.isVisible());
  ShowGUI();
  EXPECT_TRUE(p.isVisible());
  EXPECT_TRUE(p.isForeground());
  HideGUI();
  EXPECT_FALSE(p.isVisible());
}

TEST_F(Lifecycle, StatusIsAlwaysZero) {
  EXPECT_EQ(GetStatus(), 0);
  initAndOpen();
  EXPECT_EQ(GetStatus(), 0);
}

}  // namespace
