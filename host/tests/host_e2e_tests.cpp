// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// End to end: the real plug-in on the simulated dongle, and on the real
// driver over the dongle emulated at the USB level, each found where the
// build put it, for two seconds at 2.4 MS/s. The capture must hold what
// two seconds deliver, and the spectrum must show the simulated carriers of
// the default scene (100.0 MHz strongest, 99.6 MHz and 100.3 MHz weaker)
// where they are. Tuned 100 kHz above the strongest so none sits at 0 Hz.
// And a dongle unplugged while streaming ends the capture as incomplete.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "run_host.h"

namespace {

std::vector<double> peaksMhz(const std::string& summary) {
  std::vector<double> peaks;
  std::istringstream list(host_test::summaryField(summary, "peaks"));
  for (std::string item; std::getline(list, item, ',');) {
    try {
      peaks.push_back(std::stod(item));
    } catch (const std::exception&) {
      // "none"
    }
  }
  return peaks;
}

bool hasPeakNear(const std::vector<double>& peaks, double mhz) {
  for (double peak : peaks) {
    if (std::fabs(peak - mhz) < 0.002) return true;
  }
  return false;
}

// The two dongles without hardware: the host's option, the variable that
// unplugs it and the one that picks its tuner.
struct Edition {
  const char* name;
  const char* option;
  const char* unplug_variable;
  const char* tuner_variable;
  const char* tuner;
};
// The edition as GoogleTest names its value (in ctest's names too).
void PrintTo(const Edition& edition, std::ostream* out) { *out << edition.name; }

class SimulatedDongle : public ::testing::TestWithParam<Edition> {};

INSTANTIATE_TEST_SUITE_P(
    Editions, SimulatedDongle,
    ::testing::Values(Edition{"SimulatedDriver", "--simulate", "BRASTOVINA_SIM_UNPLUG_AFTER_MS",
                              "BRASTOVINA_SIM_DONGLE0_TUNER", "R820T"},
                      Edition{"RealDriverOverUsb", "--simulate-usb",
                              "BRASTOVINA_USB_UNPLUG_AFTER_MS", "BRASTOVINA_USB_DONGLE0_TUNER",
                              "R820T"},
                      // With offset tuning, which the E4000 takes: its LO sits below the band.
                      Edition{"RealDriverOverUsbE4000", "--simulate-usb",
                              "BRASTOVINA_USB_UNPLUG_AFTER_MS", "BRASTOVINA_USB_DONGLE0_TUNER",
                              "E4000"}),
    [](const ::testing::TestParamInfo<Edition>& info) { return std::string(info.param.name); });

TEST_P(SimulatedDongle, TwoSecondsAt2400000LandInTheFileWithTheCarriersInPlace) {
  const host_test::ScratchDir dir;
  const std::string capture = dir.file("capture.cu8"), picture = dir.file("spectrum.png");
  host_test::RunSettings settings;
  settings.env = {{GetParam().tuner_variable, GetParam().tuner}};
  const host_test::HostRun run =
      host_test::runHost({GetParam().option, "--freq", "100.1M", "--rate", "2400000", "--duration",
                          "2", "--output", capture, "--spectrum", picture},
                         settings);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;

  const uint64_t pairs = std::stoull(host_test::summaryField(run.out, "samples"));
  EXPECT_EQ(host_test::fileSize(capture), static_cast<long>(pairs * 2));
  EXPECT_NEAR(static_cast<double>(pairs), 2 * 2.4e6, 0.1 * 2 * 2.4e6) << run.out;
  EXPECT_EQ(host_test::summaryField(run.out, "dropped"), "0 blocks");
  EXPECT_EQ(host_test::summaryField(run.out, "short"), "0 blocks");
  EXPECT_TRUE(host_test::fileExists(picture));

  const std::vector<double> peaks = peaksMhz(run.out);
  ASSERT_FALSE(peaks.empty()) << run.out;
  EXPECT_NEAR(peaks[0], 100.0, 0.002) << run.out;
  EXPECT_TRUE(hasPeakNear(peaks, 99.6)) << run.out;
  EXPECT_TRUE(hasPeakNear(peaks, 100.3)) << run.out;
}

TEST_P(SimulatedDongle, AnUnpluggedDongleEndsTheCaptureAsIncomplete) {
  const host_test::ScratchDir dir;
  const std::string capture = dir.file("unplugged.cu8");
  host_test::RunSettings settings;
  settings.env = {{GetParam().unplug_variable, "500"}};
  const host_test::HostRun run =
      host_test::runHost({GetParam().option, "--duration", "20", "--output", capture}, settings);
  EXPECT_EQ(run.exit_code, 7) << run.out << run.err;
  // Not back within its retries: the plug-in tells the host, which stops.
  EXPECT_NE(run.err.find("the plug-in reported its dongle lost (108)"), std::string::npos)
      << run.err;
  EXPECT_NE(host_test::summaryField(run.out, "notifications").find("108: 1,"), std::string::npos)
      << run.out;
  EXPECT_FALSE(host_test::fileExists(capture));
  const uint64_t pairs = std::stoull(host_test::summaryField(run.out, "samples"));
  EXPECT_GT(pairs, 0u);
  EXPECT_EQ(host_test::fileSize(capture + ".part"), static_cast<long>(pairs * 2));
}

}  // namespace
