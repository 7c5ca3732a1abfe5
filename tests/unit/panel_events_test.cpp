// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's message handling as a user meets it: typed and picked sample
// rates, block sizes, the correction field and its up-down, offset tuning,
// direct sampling, switching dongles, the close box, the lock indicator's
// colour, and which commands the panel answers as its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/headless/headless_message_box.h"
#include "extio/extio_api.h"
#include "fake_rtlsdr.h"
#include "panel/panel_dialog.h"
#include "plugin_fixture.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::concat;
using testing_support::ifStageWrites;
using testing_support::PluginFixture;

// Plays the user at the headless panel by typing, picking, clicking and scrolling, or calls the
// panel's message handlers directly, and checks what reaches the fake driver and the host. Driver
// calls and notifications pile up from the open onwards, so a test calls forget() just before the
// action it measures. Settings that the open should pick up are stored before it. DeviceSwitch
// builds on the same helpers with two dongles, to follow the panel's values from one to the other.
class PanelEvents : public PluginFixture {
 protected:
  // Message boxes are not part of this; a test that counts them clears them separately.
  void forget() {
    fake::clearCalls();
    clearNotifications();
  }
  void openAndForget() {
    initAndOpen();
    forget();
  }
  // Leaves the panel with no device, as a switch whose reopen failed does.
  void loseDevice() {
    fake::scriptResult("rtlsdr_open", -1);
    // Picking the row already in use still runs the whole switch: the dongle is closed, and the
    // scripted failure then stops it from being opened again.
    ASSERT_TRUE(panel().userSelect(IDC_DEVICE_LIST, 0));
    ASSERT_EQ(fake::openHandles(), 0u);
    // The failed reopen has put up its message, which would otherwise count towards the calling
    // test.
    core::headless::clearMessageBoxes();
    forget();
  }
  void expectDirectSamplingOffRestores(bool tuner_agc, const std::vector<std::string>& gain_writes);
};

// What reached the dongle, without the questions the plug-in asked it.
std::vector<std::string> driverWrites() {
  std::vector<std::string> writes;
  for (const fake::Call& call : fake::calls()) {
    // With a start position of 0, rfind is a prefix test. Opens and closes stay in the list,
    // because the switch tests check their place in the order.
    if (call.function.rfind("rtlsdr_get_", 0) != 0) writes.push_back(call.text());
  }
  return writes;
}

// A text typed into the sample rate field and what must come of it.
struct TypedRateCase {
  const char* typed;
  const char* shown;  // the field's text afterwards
  uint32_t rate_hz;   // what the driver is set to
};

TEST_F(PanelEvents, TypedRateIsClampedSetAndWrittenBackAsDigits) {
  // Two ranges are accepted, 225001 to 300000 and 900001 to 3200000. A value in the gap goes up,
  // so 600000 becomes 900001. Text without a number ends at the bottom. Negative numbers end at
  // the top, as they would when taken as unsigned: -1 is then 4294967295.
  const TypedRateCase cases[] = {
      {"1", "225001", 225001},
      {"", "225001", 225001},
      {"1000000", "1000000", 1000000},
      {"-1", "3200000", 3200000},
      {"-2400000", "3200000", 3200000},
      {"5000000", "3200000", 3200000},
      {"600000", "900001", 900001},
      {"300000", "300000", 300000},
      {"  2048000 Hz", "2048000", 2048000},
      {"abc", "225001", 225001},
      {"99999999999", "3200000", 3200000},
  };
  openAndForget();
  auto& p = panel();
  for (const TypedRateCase& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    forget();
    // Typing does not add to this count, only writes by the program do, so the difference is the
    // plug-in's own write-back.
    const int writes_before = p.textWrites(IDC_SAMPLE_RATE_LIST);
    ASSERT_TRUE(p.userType(IDC_SAMPLE_RATE_LIST, c.typed));
    EXPECT_EQ(p.text(IDC_SAMPLE_RATE_LIST), c.shown);
    // One write-back, and it raised no second edit update.
    EXPECT_EQ(p.textWrites(IDC_SAMPLE_RATE_LIST), writes_before + 1);
    EXPECT_THAT(driverWrites(),
                ElementsAre("rtlsdr_set_sample_rate(0, " + std::to_string(c.rate_hz) + ")"));
    EXPECT_EQ(fake::device(0)->sample_rate_hz, c.rate_hz);
    EXPECT_THAT(notifications(), ElementsAre(100));
    // A typed rate selects no row, even where the text equals one: 3200000 is also the text of row
    // 0.
    EXPECT_EQ(p.selectedRow(IDC_SAMPLE_RATE_LIST), -1);
    // The host must get the typed rate although no row stands for it.
    EXPECT_EQ(GetHWSR(), static_cast<int32_t>(c.rate_hz));
  }
}

TEST_F(PanelEvents, TypedRateTheDriverRefusesStaysAsTypedAndSendsNothing) {
  openAndForget();
  auto& p = panel();
  fake::scriptResult("rtlsdr_set_sample_rate", -1);
  ASSERT_TRUE(p.userType(IDC_SAMPLE_RATE_LIST, "1"));
  // An accepted 1 would have been rewritten as 225001. The write-back depends on the driver taking
  // the rate.
  EXPECT_EQ(p.text(IDC_SAMPLE_RATE_LIST), "1");
  EXPECT_EQ(p.textWrites(IDC_SAMPLE_RATE_LIST), 0);
  EXPECT_THAT(notifications(), IsEmpty());

  // The panel outlives the loss of its dongle, so p stays valid below.
  loseDevice();
  for (const char* typed : {"1", "", "-5", "1000000"}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(p.userType(IDC_SAMPLE_RATE_LIST, typed));
    // Without a dongle even the valid 1000000 passes through no write-back, and the other texts
    // are not limited either.
    EXPECT_EQ(p.text(IDC_SAMPLE_RATE_LIST), typed);
  }
  EXPECT_THAT(notifications(), IsEmpty());
  EXPECT_EQ(fake::openHandles(), 0u);
}

TEST_F(PanelEvents, PickedRateRowSetsTheTableRate) {
  openAndForget();
  auto& p = panel();
  // In the order of the list's rows, since the row number is used as the index.
  const uint32_t rates_hz[] = {3200000, 2880000, 2560000, 2400000, 1800000,
                               1440000, 1280000, 1024000, 960000,  250000};
  for (int row = 0; row < 10; ++row) {
    SCOPED_TRACE(row);
    forget();
    ASSERT_TRUE(p.userSelect(IDC_SAMPLE_RATE_LIST, row));
    EXPECT_THAT(driverWrites(),
                ElementsAre("rtlsdr_set_sample_rate(0, " + std::to_string(rates_hz[row]) + ")"));
    EXPECT_THAT(notifications(), ElementsAre(100));
    // The host reads the picked row back as its rate index, so the order of the rows is visible
    // outside the panel.
    EXPECT_EQ(ExtIoGetActualSrateIdx(), row);
  }
  // The driver's answer is not looked at.
  forget();
  fake::scriptResult("rtlsdr_set_sample_rate", -22);
  ASSERT_TRUE(p.userSelect(IDC_SAMPLE_RATE_LIST, 0));
  // Unlike a refused typed rate, a refused pick is still announced to the host.
  EXPECT_THAT(notifications(), ElementsAre(100));
}

TEST_F(PanelEvents, PickedBufferSizeSetsTheBlockSizeOnly) {
  openAndForget();
  auto& p = panel();
  const uint32_t sizes_kib[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
  for (int row = 0; row < 9; ++row) {
    SCOPED_TRACE(row);
    forget();
    ASSERT_TRUE(p.userSelect(IDC_BUFFER_SIZE_LIST, row));
    // The rows are in KiB, so row 6 gives 64 * 1024 = 65536 bytes.
    EXPECT_EQ(white_box::blockBytes(), sizes_kib[row] * 1024);
    // Checks the whole log and not just the writes: a new block size must not even put a question
    // to the driver.
    EXPECT_THAT(fake::calls(), IsEmpty());
    EXPECT_THAT(notifications(), ElementsAre(100));
  }
}

// A selection change that reports no row is ignored by every list: it must
// not index a table, and a device index of -1 would reach the driver as
// 0xFFFFFFFF.
TEST_F(PanelEvents, SelectionChangeWithoutRowIsIgnored) {
  openAndForget();
  auto& p = panel();
  const uint32_t block_bytes = white_box::blockBytes();
  for (int id :
       {IDC_DEVICE_LIST, IDC_DIRECT_SAMPLING_LIST, IDC_SAMPLE_RATE_LIST, IDC_BUFFER_SIZE_LIST}) {
    SCOPED_TRACE(id);
    p.selectRow(id, 99);  // no such row: none selected
    ASSERT_EQ(p.selectedRow(id), -1);
    // The message is delivered by hand, with the list left at no row. The panel still answers it
    // as its own, although it does nothing.
    EXPECT_TRUE(panel::onCommand(p, id, panel::kSelectionChanged));
  }
  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
  EXPECT_EQ(white_box::blockBytes(), block_bytes);
  // An ignored change in the device list must not have closed the dongle in use either.
  EXPECT_EQ(fake::openHandles(), 1u);
}

TEST_F(PanelEvents, CorrectionReachesTheDriverOnlyWhenItChanges) {
  openAndForget();
  auto& p = panel();
  // The steps build on each other, so their order matters: the correction goes 12, 12, 999, 999,
  // 0, 0. Both 5000 and 9999 are limited to 999, which makes the second of them no change. An
  // empty field counts as 0.
  struct Step {
    const char* typed;
    int applied_ppm;
    bool notified;
  } steps[] = {
      {"12", 12, true},    {"12", 12, false},  // the value in force: the driver answers -2
      {"5000", 999, true}, {"9999", 999, false}, {"", 0, true}, {"0", 0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed);
    forget();
    ASSERT_TRUE(p.userType(IDC_CORRECTION_EDIT, s.typed));
    // The driver is called even when the value stays the same; it is the notification that depends
    // on a change.
    EXPECT_THAT(driverWrites(), ElementsAre("rtlsdr_set_freq_correction(0, " +
                                            std::to_string(s.applied_ppm) + ")"));
    EXPECT_EQ(fake::device(0)->freq_correction_ppm, s.applied_ppm);
    EXPECT_EQ(notifications(), s.notified ? std::vector<int32_t>{101} : std::vector<int32_t>{});
  }
}

TEST_F(PanelEvents, UpDownStepsTheCorrectionByTheSamePath) {
  openAndForget();
  auto& p = panel();
  // Steps are added to the number in the field: 0 + 3 gives 3, and 3 - 5 gives -2.
  ASSERT_TRUE(p.userStepUpDown(3));
  EXPECT_EQ(p.text(IDC_CORRECTION_EDIT), "3");
  ASSERT_TRUE(p.userStepUpDown(-5));
  EXPECT_EQ(p.text(IDC_CORRECTION_EDIT), "-2");
  EXPECT_THAT(driverWrites(),
              ElementsAre("rtlsdr_set_freq_correction(0, 3)", "rtlsdr_set_freq_correction(0, -2)"));
  EXPECT_THAT(notifications(), ElementsAre(101, 101));
  EXPECT_EQ(fake::device(0)->freq_correction_ppm, -2);

  // At the end of its range the up-down writes nothing, so nothing is sent.
  p.setText(IDC_CORRECTION_EDIT, "999");
  // Comes after setText, so that nothing caused by filling in the field is counted against the
  // step.
  forget();
  ASSERT_TRUE(p.userStepUpDown(1));
  EXPECT_EQ(p.text(IDC_CORRECTION_EDIT), "999");
  EXPECT_THAT(driverWrites(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(PanelEvents, CorrectionWithoutDeviceSendsNothing) {
  openAndForget();
  loseDevice();
  // The field and the up-down still accept input without a dongle; the host just hears nothing of
  // it.
  ASSERT_TRUE(panel().userType(IDC_CORRECTION_EDIT, "25"));
  ASSERT_TRUE(panel().userStepUpDown(1));
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(PanelEvents, OffsetTuningBoxFollowsItsCheckSilently) {
  openAndForget();
  auto& p = panel();
  // The box starts out checked, so the first click switches offset tuning off and the second
  // switches it on again.
  ASSERT_TRUE(p.userClick(IDC_OFFSET_TUNING_BOX));
  ASSERT_TRUE(p.userClick(IDC_OFFSET_TUNING_BOX));
  EXPECT_THAT(driverWrites(),
              ElementsAre("rtlsdr_set_offset_tuning(0, 0)", "rtlsdr_set_offset_tuning(0, 1)"));
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(PanelEvents, DirectSamplingOnTouchesNoGain) {
  fake::setTuner(RTLSDR_TUNER_E4000);
  // With tuner AGC off a manual gain is in force, so an unwanted gain write would show up in the
  // list below.
  storeSetting(kTunerAgc, 0);
  openAndForget();
  auto& p = panel();
  const int label_writes = p.textWrites(IDC_GAIN_LABEL);
  for (int row : {1, 2}) {
    SCOPED_TRACE(row);
    forget();
    ASSERT_TRUE(p.userSelect(IDC_DIRECT_SAMPLING_LIST, row));
    EXPECT_THAT(driverWrites(),
                ElementsAre("rtlsdr_set_direct_sampling(0, " + std::to_string(row) + ")"));
    EXPECT_THAT(notifications(), ElementsAre(101));
  }
  EXPECT_EQ(p.textWrites(IDC_GAIN_LABEL), label_writes);
  // The driver's answer is not looked at.
  forget();
  fake::scriptResult("rtlsdr_set_direct_sampling", -1);
  ASSERT_TRUE(p.userSelect(IDC_DIRECT_SAMPLING_LIST, 1));
  // A refused mode is announced to the host all the same, as a refused rate row is.
  EXPECT_THAT(notifications(), ElementsAre(101));
}

// Leaving direct sampling: offset tuning, the gain mode, the gain (with
// tuner AGC off only) and the IF preset go to the re-initialised tuner.
void PanelEvents::expectDirectSamplingOffRestores(bool tuner_agc,
                                                  const std::vector<std::string>& gain_writes) {
  // Everything up to openAndForget() has to be stored first, because the open loads these values
  // into the panel that the switch-off later reads.
  fake::setTuner(RTLSDR_TUNER_E4000);
  storeSetting(kTunerAgc, tuner_agc);
  storeSetting(kTunerGain, 140);  // an E4000 step
  storeSetting(kDirectSampling, 1);
  storeSetting(kOffsetTuning, 0);
  storeSetting(kIfGainMode, 1);
  storeSetting(kIfGain, 2);
  openAndForget();
  auto& p = panel();
  // Taken after the open, which may write the label itself.
  const int label_writes = p.textWrites(IDC_GAIN_LABEL);
  const int32_t current_gain = hostGainTenthDb();

  ASSERT_TRUE(p.userSelect(IDC_DIRECT_SAMPLING_LIST, 0));
  // The order is part of the check: direct sampling goes off first, and the tuner settings follow,
  // ending with the IF stages.
  const std::vector<std::string> expected = concat(
      concat({"rtlsdr_set_direct_sampling(0, 0)", "rtlsdr_set_offset_tuning(0, 0)"}, gain_writes),
      ifStageWrites(0, {-30, 0, 0, 10, 120, 90}));  // Linearity, level index 2
  EXPECT_THAT(driverWrites(), ElementsAreArray(expected));
  EXPECT_THAT(notifications(), ElementsAre(101));
  EXPECT_EQ(p.textWrites(IDC_GAIN_LABEL), label_writes);
  // Restoring sends the same gain again, so neither the label nor the gain the host sees may move.
  EXPECT_EQ(hostGainTenthDb(), current_gain);
  // Slider positions are the negated values, so level index 2 sits at -2.
  EXPECT_EQ(p.sliderPos(IDC_IF_SLIDER), -2);
}

TEST_F(PanelEvents, DirectSamplingOffWithTunerAgcRestoresTheAutomaticMode) {
  // Under tuner AGC the mode is the only gain call; a gain value after it would be one call too
  // many.
  expectDirectSamplingOffRestores(true, {"rtlsdr_set_tuner_gain_mode(0, 0)"});
}

TEST_F(PanelEvents, DirectSamplingOffWithoutTunerAgcRestoresTheGain) {
  // Manual mode is set before the gain value, and both are expected in that order.
  expectDirectSamplingOffRestores(
      false, {"rtlsdr_set_tuner_gain_mode(0, 1)", "rtlsdr_set_tuner_gain(0, 140)"});
}

// Panel tests with two dongles whose gain lists differ. SetUp does not open anything, so each test
// can still store its settings first.
class DeviceSwitch : public PanelEvents {
 protected:
  void SetUp() override {
    PanelEvents::SetUp();
    useTwoDongles();
  }

  // The user's own values on the panel, all different from the stored ones.
  void setUpPanelByHand() {
    auto& p = panel();
    ASSERT_TRUE(p.userType(IDC_CORRECTION_EDIT, "12"));
    ASSERT_TRUE(p.userSelect(IDC_SAMPLE_RATE_LIST, 5));  // 1440000
    ASSERT_TRUE(p.userClick(IDC_RTL_AGC_BOX));
    ASSERT_TRUE(p.userClick(IDC_OFFSET_TUNING_BOX));
    ASSERT_TRUE(p.userSelect(IDC_DIRECT_SAMPLING_LIST, 2));
    ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, 2));  // Sensitivity
    ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbPosition, -3));
    // Under tuner AGC the gain slider is disabled, so it is moved only when AGC is off. Position
    // -100 stands for 10.0 dB, which differs from the stored gains the tests use.
    if (!p.isChecked(IDC_TUNER_AGC_BOX)) {
      ASSERT_TRUE(p.userScroll(IDC_GAIN_SLIDER, panel::kThumbPosition, -100));
      ASSERT_EQ(hostGainTenthDb(), 100);
    }
    forget();
  }
};

TEST_F(DeviceSwitch, CarriesThePanelOverAndSelectsTheStoredGain) {
  storeSetting(kTunerAgc, 0);
  storeSetting(kTunerGain, 197);  // no step of dongle 0
  initAndOpen();
  setUpPanelByHand();
  auto& p = panel();

  ASSERT_TRUE(p.userSelect(IDC_DEVICE_LIST, 1));

  // Rate, correction, direct sampling, AGC, offset tuning and IF preset are those set by hand. The
  // gain is the exception: the stored 197 is sent and not the 100 chosen on the slider.
  const std::vector<std::string> expected = concat(
      {
          "rtlsdr_close(0)",
          "rtlsdr_open(1, 1)",
          "rtlsdr_set_sample_rate(1, 1440000)",
          "rtlsdr_set_freq_correction(1, 12)",
          "rtlsdr_set_direct_sampling(1, 2)",
          "rtlsdr_set_tuner_gain_mode(1, 1)",
          "rtlsdr_set_agc_mode(1, 1)",
          "rtlsdr_set_offset_tuning(1, 0)",
          "rtlsdr_set_tuner_gain(1, 197)",
      },
      ifStageWrites(1, {60, 0, 0, 20, 90, 30}));  // Sensitivity, level index 3
  EXPECT_THAT(driverWrites(), ElementsAreArray(expected));
  // The whole switch is announced by these two codes in this order, however many values it sends
  // to the driver.
  EXPECT_THAT(notifications(), ElementsAre(100, 136));
  EXPECT_THAT(messageBoxes(), IsEmpty());

  EXPECT_EQ(fake::openHandles(), 1u);
  EXPECT_EQ(p.text(IDC_GAIN_CAPTION), "R828D Gain");
  // The range is negated as well: -300 at one end is 30.0 dB, and 10 at the other is -1.0 dB.
  EXPECT_EQ(p.sliderMin(IDC_GAIN_SLIDER), -300);
  EXPECT_EQ(p.sliderMax(IDC_GAIN_SLIDER), 10);
  EXPECT_EQ(p.sliderPos(IDC_GAIN_SLIDER), -197);
  EXPECT_EQ(p.text(IDC_GAIN_LABEL), "19.7 dB");
  EXPECT_EQ(hostGainTenthDb(), 197);
  // In the new dongle's gain list 197 is the step at index 3.
  EXPECT_EQ(GetActualAttIdx(), 3);
  EXPECT_EQ(p.sliderPos(IDC_IF_SLIDER), -3);
  EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), "20.0 dB");
  EXPECT_EQ(ExtIoGetActualMgcIdx(), 3);
  // The settings export reads the list; the stored index stays.
  EXPECT_EQ(white_box::storedSettings().device_index, 0);
  EXPECT_EQ(p.text(IDC_LOCK_LABEL), "PLL LOCKED");
}

TEST_F(DeviceSwitch, StoredGainThatIsNoStepSelectsTheLowest) {
  storeSetting(kTunerAgc, 0);
  // Dongle 1 has no step of 55 either. The lowest step, -10, is taken and not the one nearest to
  // 55.
  storeSetting(kTunerGain, 55);
  initAndOpen();
  setUpPanelByHand();
  ASSERT_TRUE(panel().userSelect(IDC_DEVICE_LIST, 1));
  EXPECT_THAT(fake::callTexts("rtlsdr_set_tuner_gain"),
              ElementsAre("rtlsdr_set_tuner_gain(1, -10)"));
  EXPECT_EQ(panel().text(IDC_GAIN_LABEL), "-1.0 dB");
  EXPECT_EQ(hostGainTenthDb(), -10);
}

TEST_F(DeviceSwitch, WithTunerAgcSetsNoGain) {
  storeSetting(kTunerGain, 197);
  initAndOpen();
  setUpPanelByHand();
  auto& p = panel();
  ASSERT_TRUE(p.userSelect(IDC_DEVICE_LIST, 1));
  EXPECT_THAT(fake::callTexts("rtlsdr_set_tuner_gain_mode"),
              ElementsAre("rtlsdr_set_tuner_gain_mode(1, 0)"));
  EXPECT_THAT(fake::callTexts("rtlsdr_set_tuner_gain"), IsEmpty());
  EXPECT_EQ(p.text(IDC_GAIN_LABEL), "AGC");
  EXPECT_FALSE(p.isEnabled(IDC_GAIN_SLIDER));
  // The disabled slider still moves to the stored 197, although no gain is sent to the driver.
  EXPECT_EQ(p.sliderPos(IDC_GAIN_SLIDER), -197);
  EXPECT_THAT(notifications(), ElementsAre(100, 136));
}

TEST_F(DeviceSwitch, FailedReopenShowsTheMessageAndSendsNothing) {
  initAndOpen();
  setUpPanelByHand();
  auto& p = panel();
  // The first round closes dongle 0; the later ones pick again with no dongle open, and must fail
  // in the same way.
  for (int result : {-1, -12, 0}) {  // 0: the driver's "success" that gives no handle
    SCOPED_TRACE(result);
    core::headless::clearMessageBoxes();
    forget();
    fake::scriptResult("rtlsdr_open", result);
    ASSERT_TRUE(p.userSelect(IDC_DEVICE_LIST, 1));
    EXPECT_THAT(messageBoxes(), ElementsAre("Couldn't open device!"));
    EXPECT_THAT(notifications(), IsEmpty());
    EXPECT_EQ(fake::openHandles(), 0u);
    EXPECT_EQ(fake::openHandles(), 0u);
    EXPECT_THAT(fake::callTexts("rtlsdr_open"), ElementsAre("rtlsdr_open(1, 1)"));
    // The list keeps the user's choice after a failed open. A pick refused because of a running
    // stream puts the old row back.
    EXPECT_EQ(p.selectedRow(IDC_DEVICE_LIST), 1);
  }
  // Entry points that need a device now fail.
  EXPECT_EQ(StartHW(100000000), -1);
  EXPECT_EQ(GetHWSR(), 0);
}

TEST_F(DeviceSwitch, PickingAgainRetriesWithTheRateAsTyped) {
  initAndOpen();
  setUpPanelByHand();
  auto& p = panel();
  // A scripted result is used up by one call, so the second pick below can open the dongle.
  fake::scriptResult("rtlsdr_open", -1);
  ASSERT_TRUE(p.userSelect(IDC_DEVICE_LIST, 1));
  // With no device the typed text stays; the switch clamps it.
  ASSERT_TRUE(p.userType(IDC_SAMPLE_RATE_LIST, "-5"));
  forget();
  ASSERT_TRUE(p.userSelect(IDC_DEVICE_LIST, 1));
  EXPECT_EQ(fake::openHandles(), 1u);
  // The -5 still in the field is limited only now, by the switch, and replaces the 1440000 picked
  // by hand.
  EXPECT_THAT(fake::callTexts("rtlsdr_set_sample_rate"),
              ElementsAre("rtlsdr_set_sample_rate(1, 3200000)"));
  EXPECT_THAT(notifications(), ElementsAre(100, 136));
}

// A pick that comes while another thread's StartHW holds the stream (the
// list is not yet locked) is refused, and the list shows the dongle in use
// again, as the setting and the gain list do.
TEST_F(DeviceSwitch, APickRefusedForAHeldStreamShowsTheDongleInUse) {
  storeSetting(kDevice, 1);
  initAndOpen();
  auto& p = panel();
  // From here on the stream is held, which is what makes the panel refuse the pick.
  ASSERT_EQ(StartHW64(100000000), 32768);
  forget();
  // Moves the selection and then delivers the message by hand, as for a pick made just before the
  // list is locked.
  p.selectRow(IDC_DEVICE_LIST, 0);
  EXPECT_TRUE(panel::onCommand(p, IDC_DEVICE_LIST, panel::kSelectionChanged));
  EXPECT_EQ(p.selectedRow(IDC_DEVICE_LIST), 1);
  char name[1024];
  char value[1024];
  ASSERT_EQ(ExtIoGetSetting(kDevice, name, value), 0);
  EXPECT_STREQ(value, "1");
  EXPECT_EQ(gainStepCount(), 5) << "not dongle 1's gain list";
  EXPECT_THAT(fake::callTexts("rtlsdr_close"), IsEmpty());
  StopHW();
}

// A host that starts the stream from inside the switch's own notifications
// (100, then 136) gets StartHW's answers: the stream on the new dongle, then
// -1 for the running worker. Another thread is refused while the switch runs.
struct SwitchingHost {
  // The callback is a plain function with no object behind it, so the test and the callback share
  // these static members.
  static bool from_another_thread;
  static std::vector<int> answers;
  static void callback(int32_t count, int32_t status, float, void*) {
    // Statuses come with a negative count. Leaving early for sample blocks also means that they
    // never touch answers.
    if (count >= 0 || (status != 100 && status != 136)) return;
    int answer = 0;
    if (from_another_thread) {
      std::thread other([&] { answer = StartHW64(100000000); });
      // Joining inside the callback keeps the switch waiting until the other thread has its
      // answer, so the attempt falls within the switch. A StartHW64 that waited for the switch to
      // end would hang here.
      other.join();
    } else {
      answer = StartHW64(100000000);
    }
    answers.push_back(answer);
  }
};
bool SwitchingHost::from_another_thread = false;
std::vector<int> SwitchingHost::answers;

TEST_F(DeviceSwitch, StartHwInsideTheSwitchsNotificationsIsAnsweredOnItsThread) {
  for (bool another : {false, true}) {
    SCOPED_TRACE(another ? "another thread" : "the switching thread");
    // Each round needs a fresh plug-in and driver, since the round before has already moved to
    // dongle 1. The reset comes before useTwoDongles(), which sets up the fake driver again.
    reload();
    fake::reset();
    useTwoDongles();
    initAndOpen();
    SwitchingHost::from_another_thread = another;
    // The vector is static and would otherwise still hold the first round's answers.
    SwitchingHost::answers.clear();
    SetCallback(SwitchingHost::callback);
    ASSERT_TRUE(panel().userSelect(IDC_DEVICE_LIST, 1));
    if (another) {
      // One refusal for each of the two notifications, and no stream is left held by the failed
      // attempts.
      EXPECT_THAT(SwitchingHost::answers, ElementsAre(-1, -1));
      EXPECT_FALSE(white_box::streamHeld());
    } else {
      // The start made at 100 succeeds on the new dongle, so the one made at 136 finds the stream
      // running.
      EXPECT_THAT(SwitchingHost::answers, ElementsAre(32768, -1));
      EXPECT_TRUE(white_box::streamHeld());
      EXPECT_TRUE(fake::waitUntilRunning(testing_support::kPromptly));
      // The device list stays locked as long as the stream runs, even though the stream was
      // started from inside the list's own handler.
      EXPECT_FALSE(panel().isEnabled(IDC_DEVICE_LIST));
    }
    StopHW();
    EXPECT_TRUE(panel().isEnabled(IDC_DEVICE_LIST));
    // Once the switch is over, any thread starts the stream again.
    std::thread other([] { EXPECT_EQ(StartHW64(100000000), 32768); });
    // Joined before StopHW, which could otherwise run ahead of the start and leave the stream
    // going.
    other.join();
    StopHW();
    CloseHW();
  }
}

TEST_F(PanelEvents, CloseBoxHidesAndShowGuiRestoresEveryValue) {
  fake::setDongleCount(2);
  storeSetting(kTunerAgc, 0);
  storeSetting(kTunerGain, 197);  // an R820T step
  initAndOpen();
  auto& p = panel();
  ShowGUI();
  ASSERT_TRUE(p.userSelect(IDC_DEVICE_LIST, 1));
  ASSERT_TRUE(p.userSelect(IDC_DIRECT_SAMPLING_LIST, 1));
  ASSERT_TRUE(p.userSelect(IDC_SAMPLE_RATE_LIST, 8));
  ASSERT_TRUE(p.userSelect(IDC_BUFFER_SIZE_LIST, 2));
  ASSERT_TRUE(p.userType(IDC_CORRECTION_EDIT, "33"));
  ASSERT_TRUE(p.userClick(IDC_RTL_AGC_BOX));
  ASSERT_TRUE(p.userSelect(IDC_IF_MODE_LIST, 1));
  ASSERT_TRUE(p.userScroll(IDC_IF_SLIDER, panel::kThumbPosition, -4));
  ASSERT_TRUE(p.userScroll(IDC_GAIN_SLIDER, panel::kThumbPosition, -280));
  // Reads the settings through the host's own export, as name=value, so the comparison covers what
  // a host would save.
  const auto settings = [] {
    std::vector<std::string> values;
    for (int i = 0; i < 11; ++i) {
      char name[1024], value[1024];
      EXPECT_EQ(ExtIoGetSetting(i, name, value), 0);
      values.push_back(std::string(name) + "=" + value);
    }
    return values;
  };
  const std::vector<std::string> before = settings();
  forget();

  p.userClose();
  EXPECT_FALSE(p.isVisible());
  EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), &p);  // hidden, not destroyed
  // The gain list is dropped when the panel is destroyed, so a filled list shows that closing the
  // box only hid it.
  EXPECT_GT(gainStepCount(), 0);
  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());

  ShowGUI();
  EXPECT_TRUE(p.isVisible());
  EXPECT_TRUE(p.isForeground());
  EXPECT_EQ(settings(), before);
  // The lists are exported as row numbers, so SampleRate=8 is the row of 960000. TunerGain is the
  // 280 set on the slider, no longer the stored 197.
  EXPECT_THAT(before,
              ElementsAre("SampleRate=8", "TunerAGC=0", "RTLAGC=1", "FreqCorrection=33",
                          "TunerGain=280", "BufferSize=2", "OffsetTuning=1", "DirectSampling=1",
                          "Device=1", "E4000IFGain=4", "E4000IFGainMode=1"));
  EXPECT_EQ(p.text(IDC_CORRECTION_EDIT), "33");
  EXPECT_EQ(p.text(IDC_GAIN_LABEL), "28.0 dB");
  EXPECT_EQ(p.text(IDC_IF_LEVEL_LABEL), "25.0 dB");
}

TEST_F(PanelEvents, LockIndicatorColourFollowsTheLastTuning) {
  openAndForget();
  // Green before any tuning has taken place, since nothing has failed yet.
  EXPECT_EQ(panel::onCtlColorStatic(IDC_LOCK_LABEL), panel::StaticColour::kGreen);
  ASSERT_EQ(SetHWLO64(0), -1);  // out of range
  EXPECT_EQ(panel::onCtlColorStatic(IDC_LOCK_LABEL), panel::StaticColour::kRed);
  ASSERT_EQ(SetHWLO64(100000000), 0);
  EXPECT_EQ(panel::onCtlColorStatic(IDC_LOCK_LABEL), panel::StaticColour::kGreen);
  fake::scriptResult("rtlsdr_set_center_freq", -1);  // the driver's failure
  // The same frequency succeeded just before, so the failure comes from the driver alone and must
  // turn the colour too.
  ASSERT_EQ(SetHWLO64(100000000), -1);
  EXPECT_EQ(panel::onCtlColorStatic(IDC_LOCK_LABEL), panel::StaticColour::kRed);
  // Other labels keep the default colour even while the last tuning counts as failed. The last two
  // ids belong to no control.
  for (int id : {IDC_GAIN_CAPTION, IDC_GAIN_LABEL, IDC_IF_LEVEL_LABEL, 0, 4242}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(panel::onCtlColorStatic(id), panel::StaticColour::kDefault);
  }
}

TEST_F(PanelEvents, LockIndicatorIsRedFromTheStartAfterAnEarlierFailure) {
  ASSERT_EQ(SetHWLO64(-1), -1);  // before the panel exists
  initAndOpen();
  // The text stays the same after a failure; the colour alone tells the user.
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(panel::onCtlColorStatic(IDC_LOCK_LABEL), panel::StaticColour::kRed);
}

// A message and the panel's expected answer, used for commands and for scrolling. The code is a
// notification code in the first case and a scroll code in the second.
struct CommandCase {
  const char* name;
  int id;
  int code;
  bool handled;
};

TEST_F(PanelEvents, CommandsThePanelDoesNotActOn) {
  // False means the control is not one whose commands the panel answers. True covers the lists and
  // the field with codes that call for no action: they are claimed, yet must have no effect.
  const CommandCase cases[] = {
      {"gain slider", IDC_GAIN_SLIDER, 0, false},
      {"IF slider", IDC_IF_SLIDER, 0, false},
      {"up-down", IDC_CORRECTION_UPDOWN, 0, false},
      {"lock label", IDC_LOCK_LABEL, 0, false},
      {"gain caption", IDC_GAIN_CAPTION, 0, false},
      {"gain label", IDC_GAIN_LABEL, 0, false},
      {"IF label", IDC_IF_LEVEL_LABEL, 0, false},
      {"the dialog's OK id", 1, 0, false},
      {"no control", 4242, panel::kSelectionChanged, false},
      {"device list, focus", IDC_DEVICE_LIST, 3, true},
      {"device list, edit update", IDC_DEVICE_LIST, panel::kEditUpdate, true},
      {"direct sampling, drop-down", IDC_DIRECT_SAMPLING_LIST, 7, true},
      {"sample rate, edit change", IDC_SAMPLE_RATE_LIST, 5, true},
      {"sample rate, close-up", IDC_SAMPLE_RATE_LIST, 8, true},
      {"buffer size, focus lost", IDC_BUFFER_SIZE_LIST, 4, true},
      {"buffer size, edit update", IDC_BUFFER_SIZE_LIST, panel::kEditUpdate, true},
      {"correction, focus", IDC_CORRECTION_EDIT, 0x100, true},
      {"correction, update", IDC_CORRECTION_EDIT, 0x400, true},
      {"correction, selection code", IDC_CORRECTION_EDIT, panel::kSelectionChanged, true},
      {"IF mode, focus", IDC_IF_MODE_LIST, 3, true},
  };
  openAndForget();
  auto& p = panel();
  // Kept for comparison, because an edit update sent to another list must not set off the rate
  // field's write-back.
  const std::string rate_text = p.text(IDC_SAMPLE_RATE_LIST);
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panel::onCommand(p, c.id, c.code), c.handled);
  }
  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
  EXPECT_EQ(p.text(IDC_SAMPLE_RATE_LIST), rate_text);
}

TEST_F(PanelEvents, ScrollReportsThePanelAnswers) {
  // The up-down's scroll messages are claimed but send nothing; its steps take effect through the
  // correction field's text.
  const CommandCase cases[] = {
      {"up-down", IDC_CORRECTION_UPDOWN, panel::kThumbPosition, true},
      {"up-down end", IDC_CORRECTION_UPDOWN, panel::kEndScroll, true},
      {"correction edit", IDC_CORRECTION_EDIT, panel::kLineUp, false},
      {"a list", IDC_SAMPLE_RATE_LIST, panel::kLineUp, false},
      {"no control", 0, panel::kLineDown, false},
  };
  openAndForget();
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(panel::onVScroll(panel(), c.id, c.code), c.handled);
  }
  EXPECT_THAT(fake::calls(), IsEmpty());
  EXPECT_THAT(notifications(), IsEmpty());
}

TEST_F(PanelEvents, DestructionForgetsTheGainListAndThePanel) {
  initAndOpen();
  ASSERT_GT(gainStepCount(), 0);
  CloseHW();
  EXPECT_EQ(panel::headless::HeadlessPanelControls::current(), nullptr);
  EXPECT_EQ(gainStepCount(), 0);
  EXPECT_EQ(gainStepCount(), 0);
  float gain_db = 0;
  // Index 0 was a valid step while the panel existed; with the list gone the host gets -1.
  EXPECT_EQ(GetAttenuators(0, &gain_db), -1);
}

}  // namespace
