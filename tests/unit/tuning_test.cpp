// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Tuning, the lock indicator's text and the frequency read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "plugin_fixture.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using testing_support::PluginFixture;

// Runs the tuning calls against the fake driver and checks each outcome from several sides: the
// return value, the driver calls, the host notifications, the lock label and the frequency read
// back. Every test starts with an opened device and emptied logs, so what it compares stems from
// its own calls. Driver failures are scripted just before the call meant to meet them.
class Tuning : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    initAndOpen();
    // Clearing must follow the open, since tests compare whole lists and leftovers would break
    // them.
    clearNotifications();
    fake::clearCalls();
  }
};

TEST_F(Tuning, BeforeAnyDeviceTheDefaultsAreReported) {
  CloseHW();
  extio::resetPlugin();
  EXPECT_EQ(GetHWLO64(), 100000000);
  EXPECT_EQ(GetHWLO(), 100000000);
  EXPECT_EQ(GetHWSR(), 0);
}

TEST_F(Tuning, FrequenciesOutsideThe32BitRangeNeverReachTheDriver) {
  // The range has to be checked before narrowing to 32 bits: 1 << 32 would become 0, but -1 would
  // become 4294967295, a valid frequency.
  for (int64_t freq : {int64_t{0}, int64_t{1} << 32, int64_t{-1}, INT64_MIN, INT64_MAX}) {
    SCOPED_TRACE(freq);
    EXPECT_EQ(SetHWLO64(freq), -1);
  }
  EXPECT_EQ(fake::callCount("rtlsdr_set_center_freq"), 0u);
  EXPECT_TRUE(notifications().empty());
}

TEST_F(Tuning, EdgesOfTheRangeReachTheDriver) {
  fake::setTuningBands({{1, UINT32_MAX}});
  EXPECT_EQ(SetHWLO64(4294967295), 0);
  EXPECT_EQ(SetHWLO64(1), 0);
  // A negative 32-bit frequency is a large unsigned one.
  EXPECT_EQ(SetHWLO(-1), 0);
  EXPECT_THAT(fake::callTexts("rtlsdr_set_center_freq"),
              ElementsAre("rtlsdr_set_center_freq(0, 4294967295)", "rtlsdr_set_center_freq(0, 1)",
                          "rtlsdr_set_center_freq(0, 4294967295)"));
}

TEST_F(Tuning, SuccessfulTuningIsSilentWhenTheDriverConfirmsIt) {
  EXPECT_EQ(SetHWLO64(100000000), 0);
  EXPECT_EQ(SetHWLO64(145500000), 0);
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(GetHWLO64(), 145500000);
  EXPECT_EQ(fake::device(0)->center_freq_hz, 145500000u);
}

TEST_F(Tuning, DriverReportingNoFrequencyGivesTheLastKnownAndA101) {
  ASSERT_EQ(SetHWLO64(100000000), 0);
  // Only the read-back yields 0; the tuning itself succeeds, so SetHWLO64 still returns 0 and the
  // host learns of it through 101.
  fake::scriptResult("rtlsdr_get_center_freq", 0);
  EXPECT_EQ(SetHWLO64(101000000), 0);
  EXPECT_THAT(notifications(), ElementsAre(101));
  // With the device closed, the answer must come from the stored value, which the unconfirmed
  // 101000000 did not replace.
  CloseHW();
  EXPECT_EQ(GetHWLO64(), 100000000);  // the last frequency the driver confirmed
}

TEST_F(Tuning, LabelIsRewrittenOnlyWhenTheStatusChanges) {
  auto& p = panel();
  // Writes and repaints are compared with these starting counts, so earlier ones do not matter.
  const int writes = p.textWrites(IDC_LOCK_LABEL);
  const int repaints = p.repaints();

  EXPECT_EQ(SetHWLO64(0), -1);
  EXPECT_EQ(SetHWLO64(0), -1);
  EXPECT_EQ(p.text(IDC_LOCK_LABEL), "PLL NOT LOCKED");
  EXPECT_EQ(p.textWrites(IDC_LOCK_LABEL), writes + 1);
  EXPECT_EQ(p.repaints(), repaints + 1);
  EXPECT_EQ(white_box::lockStatus(), 1);

  // A driver failure has another status: the same text is written again.
  fake::scriptResult("rtlsdr_set_center_freq", -1);
  EXPECT_EQ(SetHWLO64(100000000), -1);
  EXPECT_EQ(p.textWrites(IDC_LOCK_LABEL), writes + 2);
  EXPECT_EQ(white_box::lockStatus(), -1);

  // Two successes add one write: the five calls pass through three statuses, 1, -1 and locked,
  // hence writes + 3.
  EXPECT_EQ(SetHWLO64(100000000), 0);
  EXPECT_EQ(SetHWLO64(100100000), 0);
  EXPECT_EQ(p.text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(p.textWrites(IDC_LOCK_LABEL), writes + 3);
  EXPECT_EQ(p.repaints(), repaints + 3);
}

TEST_F(Tuning, FailedTuningKeepsTheLastConfirmedFrequency) {
  ASSERT_EQ(SetHWLO64(100000000), 0);
  // Zero is refused before the driver is called; the later 2000000000 is in range and fails in the
  // driver. Neither may replace the stored 100000000.
  EXPECT_EQ(SetHWLO64(0), -1);
  EXPECT_EQ(GetHWLO64(), 100000000);
  // The driver forgets its frequency after a failed tuning; the host does not.
  fake::scriptResult("rtlsdr_set_center_freq", -1);
  EXPECT_EQ(SetHWLO64(2000000000), -1);
  EXPECT_EQ(fake::device(0)->center_freq_hz, 0u);
  EXPECT_EQ(GetHWLO64(), 100000000);
  EXPECT_EQ(GetHWLO(), 100000000);
  EXPECT_TRUE(notifications().empty());
}

TEST_F(Tuning, FrequencyAbove2To31KeepsItsLow31BitsInGetHwlo) {
  fake::setTuningBands({{1, UINT32_MAX}});
  ASSERT_EQ(SetHWLO64(3000000000), 0);
  EXPECT_EQ(GetHWLO64(), 3000000000);
  // The mask clears the sign bit, so the host gets 852516352 and not a negative number.
  EXPECT_EQ(GetHWLO(), static_cast<int32_t>(3000000000u & 0x7fffffffu));
}

TEST_F(Tuning, LastKnownFrequencySurvivesCloseAndOpen) {
  ASSERT_EQ(SetHWLO64(433920000), 0);
  CloseHW();
  EXPECT_EQ(GetHWLO64(), 433920000);
  ASSERT_TRUE(OpenHW());
  // The new handle reports no frequency yet.
  EXPECT_EQ(GetHWLO64(), 433920000);
}

// The status outlives the panel: it stays 1 across the reopening, so the second refusal is no
// change and writes nothing to the new label.
TEST_F(Tuning, PanelCreatedAfterAFailureKeepsItsTemplateText) {
  ASSERT_EQ(SetHWLO64(0), -1);
  CloseHW();
  ASSERT_TRUE(OpenHW());
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
  EXPECT_EQ(SetHWLO64(0), -1);  // same status: still untouched
  EXPECT_EQ(panel().text(IDC_LOCK_LABEL), "PLL LOCKED");
}

TEST_F(Tuning, WithoutDeviceTheDriverRefuses) {
  CloseHW();
  // The frequency is in range, so the status is -1, as for a driver failure, and not the 1 of a
  // range refusal.
  EXPECT_EQ(SetHWLO64(100000000), -1);
  EXPECT_EQ(white_box::lockStatus(), -1);
}

}  // namespace
