// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The scene generator: carriers appear at carrier minus centre only inside
// the window, at their level scaled by the gain, not at all while unlocked;
// noise sits around 127.5; the phase runs on across transfers of any length.
#include "scene.h"

#include "sim_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace brastovina::sim {
namespace {

// Each test builds a Scene from a SceneConfig, lets generate() fill a byte buffer for one View,
// and measures the result with toneAmplitude() or with sums over the bytes. At 2.4 MS/s the window
// reaches 1.2 MHz to either side of the centre. A Scene keeps its phase between fills, so the
// tests use a new object where they need a fresh start and the same object where continuity
// matters.
constexpr double kRateHz = 2400000.0;
constexpr std::size_t kPairs = 65536;

SceneConfig oneCarrier(double frequency_hz, double level_db, double noise_db) {
  return SceneConfig{{{frequency_hz, level_db}}, noise_db};
}

Scene::View viewAt(double center_hz, double gain_db = 0.0, bool visible = true) {
  Scene::View view;
  view.center_hz = center_hz;
  view.sample_rate_hz = kRateHz;
  view.gain_db = gain_db;
  view.carriers_visible = visible;
  return view;
}

std::vector<uint8_t> generate(Scene& scene, const Scene::View& view, std::size_t pairs = kPairs) {
  std::vector<uint8_t> samples(2 * pairs);
  scene.fill(samples.data(), samples.size(), view);
  return samples;
}

TEST(SceneTest, CarrierSitsAtItsOffsetOnlyInsideTheWindow) {
  // -10 dB: an amplitude of 127.5 / sqrt(10) = 40.3 steps.
  const double expected = 127.5 * std::pow(10.0, -10.0 / 20.0);
  // The carrier stays at 100.3 MHz while the centre moves. From 99.09 MHz it lies 1.21 MHz up,
  // past the 1.2 MHz edge, and would fold to 1.21 - 2.4 = -1.19 MHz, so that is where the case
  // looks.
  const struct {
    const char* what;
    double center_hz;
    double offset_hz;  // where to look
    double amplitude;
  } cases[] = {
      {"above the centre", 100.0e6, 300e3, expected},
      {"nothing at the mirror frequency", 100.0e6, -300e3, 0.0},
      {"tuning moves it", 100.5e6, -200e3, expected},
      {"just inside the window edge", 99.11e6, 1.19e6, expected},
      {"just outside it, nothing at the alias", 99.09e6, 1.21e6 - kRateHz, 0.0},
      {"outside the window", 102.0e6, -1.7e6, 0.0},
  };
  for (const auto& c : cases) {
    Scene scene(oneCarrier(100.3e6, -10.0, -60.0));
    const std::vector<uint8_t> samples = generate(scene, viewAt(c.center_hz));
    const double amplitude = toneAmplitude(samples.data(), kPairs, c.offset_hz, kRateHz);
    if (c.amplitude > 0) {
      EXPECT_NEAR(amplitude, c.amplitude, 0.03 * c.amplitude) << c.what;
    } else {
      EXPECT_LT(amplitude, 0.5) << c.what;
    }
  }
}

TEST(SceneTest, GainScalesAndAnUnlockedTunerHidesTheCarriers) {
  Scene scene(oneCarrier(100.3e6, -20.0, -60.0));
  // The reference is 12.75 steps, so 10 dB up gives 40.3 and 10 dB down 4.03. Both checks allow
  // the same absolute error of 1.275 steps.
  const double reference = 127.5 * std::pow(10.0, -20.0 / 20.0);
  std::vector<uint8_t> samples = generate(scene, viewAt(100.0e6, 10.0));
  EXPECT_NEAR(toneAmplitude(samples.data(), kPairs, 300e3, kRateHz), reference * 3.162,
              0.1 * reference);
  samples = generate(scene, viewAt(100.0e6, -10.0));
  EXPECT_NEAR(toneAmplitude(samples.data(), kPairs, 300e3, kRateHz), reference / 3.162,
              0.1 * reference);
  samples = generate(scene, viewAt(100.0e6, 0.0, false));
  EXPECT_LT(toneAmplitude(samples.data(), kPairs, 300e3, kRateHz), 0.5);
}

TEST(SceneTest, NoiseIsCentredAndClippingStaysInRange) {
  Scene quiet(SceneConfig{{}, -20.0});
  const std::vector<uint8_t> noise = generate(quiet, viewAt(100.0e6));
  double sum = 0.0;
  double power = 0.0;
  for (uint8_t value : noise) {
    sum += value;
    power += (value - 127.5) * (value - 127.5);
  }
  const double mean = sum / static_cast<double>(noise.size());
  const double rms = std::sqrt(power / static_cast<double>(noise.size()));
  EXPECT_NEAR(mean, 127.5, 0.1);
  // -20 dB complex RMS: 12.75 steps, so 9.0 per component (plus rounding).
  EXPECT_NEAR(rms, 127.5 * 0.1 / std::sqrt(2.0), 0.5);

  Scene loud(oneCarrier(100.3e6, 0.0, -10.0));
  const std::vector<uint8_t> clipped = generate(loud, viewAt(100.0e6, 30.0));
  std::size_t at_rails = 0;
  for (uint8_t value : clipped) at_rails += value == 0 || value == 255;
  // The tone would need about 4032 steps, so most samples must land on a rail. Values that wrapped
  // round instead would spread over the whole byte range and miss this count.
  EXPECT_GT(at_rails, clipped.size() / 4);
}

TEST(SceneTest, PhaseRunsOnAcrossTransfersOfAnyLength) {
  const SceneConfig config = oneCarrier(100.3e6, -3.0, -200.0);  // no noise to speak of
  Scene whole(config);
  Scene pieces(config);
  const std::vector<uint8_t> expected = generate(whole, viewAt(100.0e6), 3000);
  std::vector<uint8_t> actual = generate(pieces, viewAt(100.0e6), 700);  // not a chunk multiple
  const std::vector<uint8_t> rest = generate(pieces, viewAt(100.0e6), 2300);
  actual.insert(actual.end(), rest.begin(), rest.end());
  ASSERT_EQ(actual.size(), expected.size());
  // The tone advances 1/8 cycle per pair, so 700 pairs end on 87.5 cycles. A phase restarted there
  // would invert the tone from byte 1400 on; one step of difference is left for rounding.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_LE(std::abs(actual[i] - expected[i]), 1) << "byte " << i;
  }
}

}  // namespace
}  // namespace brastovina::sim
