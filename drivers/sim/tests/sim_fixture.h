// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A fixture that gives each test its own simulated configuration and closes
// every handle the test opened, so one failing test cannot leave a dongle
// claimed for the next; tests talk to the C interface, as a host does. Plus
// a single-bin DFT to find a carrier in unsigned 8-bit I/Q samples.
#pragma once

#include "config.h"
#include "registry.h"

#include <gtest/gtest.h>
#include <rtl-sdr.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace brastovina::sim {

// Amplitude, in quantisation steps, of a tone at offset_hz in the samples.
inline double toneAmplitude(const uint8_t* iq, std::size_t pairs, double offset_hz,
                            double sample_rate_hz) {
  std::complex<double> sum = 0.0;
  const double step = -2.0 * 3.14159265358979323846 * offset_hz / sample_rate_hz;
  for (std::size_t n = 0; n < pairs; ++n) {
    const std::complex<double> sample(iq[2 * n] - 127.5, iq[2 * n + 1] - 127.5);
    sum += sample * std::polar(1.0, step * static_cast<double>(n));
  }
  return std::abs(sum) / static_cast<double>(pairs);
}

class SimTest : public ::testing::Test {
 public:
  // The default configuration without pacing: tests run as fast as possible
  // unless they set pacing themselves.
  static Config fastConfig() {
    Config config = defaultConfig();
    config.faults.pacing = false;
    return config;
  }

 protected:
  void use(Config config) { ASSERT_TRUE(Registry::instance().configure(std::move(config))); }

  rtlsdr_dev_t* open(uint32_t index = 0) {
    rtlsdr_dev_t* dev = nullptr;
    EXPECT_EQ(rtlsdr_open(&dev, index), 0);
    if (dev) open_.push_back(dev);
    return dev;
  }

  void close(rtlsdr_dev_t* dev) {
    EXPECT_EQ(rtlsdr_close(dev), 0);
    open_.erase(std::remove(open_.begin(), open_.end(), dev), open_.end());
  }

  void SetUp() override { use(fastConfig()); }

  void TearDown() override {
    for (rtlsdr_dev_t* dev : open_) {
      rtlsdr_cancel_async(dev);
      rtlsdr_close(dev);
    }
    open_.clear();
  }

 private:
  std::vector<rtlsdr_dev_t*> open_;
};

}  // namespace brastovina::sim
