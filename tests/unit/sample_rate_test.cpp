// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The offered sample rates, the row in force and the achieved rate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "extio/extio_api.h"
#include "fake_rtlsdr.h"
#include "plugin_fixture.h"
#include "white_box.h"

namespace {

using ::testing::ElementsAre;
using testing_support::PluginFixture;

// Exercises the host's sample rate calls against a fake dongle, comparing three views of one
// choice: the row the panel has selected, the rate GetHWSR reports and the driver calls made.
// Tests that need a device run initAndOpen first, and clear notifications or driver calls after it
// so that what opening caused is not counted. Rows run from 0 to 9, and the default settings open
// on row 3.
class SampleRate : public PluginFixture {};

TEST_F(SampleRate, OffersTheTenRatesAndRefusesOtherRows) {
  const double expected[] = {3200000, 2880000, 2560000, 2400000, 1800000,
                             1440000, 1280000, 1024000, 960000,  250000};
  for (int i = 0; i < 10; ++i) {
    double rate = 0;
    EXPECT_EQ(ExtIoGetSrates(i, &rate), 0);
    EXPECT_EQ(rate, expected[i]) << "row " << i;
  }
  for (int outside : {10, -1, 1 << 30}) {
    // 42 is no rate in the table, so finding it again proves that a refused row leaves the host's
    // variable unwritten.
    double rate = 42;
    EXPECT_EQ(ExtIoGetSrates(outside, &rate), -1) << "row " << outside;
    EXPECT_EQ(rate, 42);
  }
  EXPECT_EQ(ExtIoGetSrates(0, nullptr), -1);
}

TEST_F(SampleRate, SetSrateProgramsSelectsAndNotifies) {
  initAndOpen();
  clearNotifications();
  EXPECT_EQ(ExtIoSetSrate(9), 0);
  EXPECT_EQ(GetHWSR(), 250000);
  EXPECT_EQ(ExtIoGetActualSrateIdx(), 9);
  EXPECT_EQ(panel().text(IDC_SAMPLE_RATE_LIST), "250000");
  EXPECT_THAT(notifications(), ElementsAre(100));
  // The stored setting is what the next open uses, not what the host chose now.
  EXPECT_EQ(white_box::storedSettings().sample_rate_index, 3);
}

TEST_F(SampleRate, SetSrateRefusesRowsOutsideTheTable) {
  initAndOpen();
  clearNotifications();
  fake::clearCalls();
  EXPECT_EQ(ExtIoSetSrate(10), -1);
  EXPECT_EQ(ExtIoSetSrate(-1), -1);
  // The refusal must come before any effect: no driver call, no notification, and the row selected
  // by the open stays.
  EXPECT_EQ(fake::callCount("rtlsdr_set_sample_rate"), 0u);
  EXPECT_TRUE(notifications().empty());
  EXPECT_EQ(ExtIoGetActualSrateIdx(), 3);
}

TEST_F(SampleRate, SetSrateFollowsTheHostEvenWhenTheDriverFails) {
  initAndOpen();
  clearNotifications();
  fake::scriptResult("rtlsdr_set_sample_rate", -1);
  // The driver's failure is not passed on: the call still returns 0 and the selection moves from
  // row 3 to row 0.
  EXPECT_EQ(ExtIoSetSrate(0), 0);
  EXPECT_EQ(ExtIoGetActualSrateIdx(), 0);
  EXPECT_THAT(notifications(), ElementsAre(100));
}

TEST_F(SampleRate, WithoutDeviceRateIsZeroAndTheHostIsStillTold) {
  EXPECT_EQ(GetHWSR(), 0);
  EXPECT_EQ(ExtIoSetSrate(2), 0);
  EXPECT_THAT(notifications(), ElementsAre(100));
  EXPECT_EQ(ExtIoGetActualSrateIdx(), 0);  // no panel: reads 0
}

TEST_F(SampleRate, OpenUsesTheStoredRow) {
  storeSetting(kSampleRate, 8);
  initAndOpen();
  EXPECT_EQ(GetHWSR(), 960000);
  EXPECT_EQ(ExtIoGetActualSrateIdx(), 8);
}

}  // namespace
