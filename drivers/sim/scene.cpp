// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Sample generation. Work goes in chunks of 256 pairs so that every inner
// loop is short, branch-free and independent from one element to the next:
// the carriers rotate once per chunk in double precision (renormalised each
// time, so rounding never grows their amplitude) and within a chunk come
// from a table; noise comes from four interleaved xorshift generators
// indexing a Gaussian table. Trigonometry happens only when the view changes.
#include "scene.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brastovina::sim {
namespace {

constexpr std::size_t kNoiseTableBits = 12;
constexpr std::size_t kNoiseTableSize = std::size_t{1} << kNoiseTableBits;
constexpr uint32_t kNoiseMask = kNoiseTableSize - 1;
constexpr double kFullScale = 127.5;
constexpr double kPi = 3.14159265358979323846;

// Gaussian values (Box-Muller over a fixed LCG), so every run of the
// simulation sees the same noise, normalised to exactly zero mean and unit
// variance: a table this small would otherwise carry a visible DC offset.
const std::array<float, kNoiseTableSize>& noiseTable() {
  static const std::array<float, kNoiseTableSize> table = [] {
    std::array<float, kNoiseTableSize> values{};
    uint64_t state = 0x2545f4914f6cdd1dull;
    const auto uniform = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    for (std::size_t i = 0; i < kNoiseTableSize; i += 2) {
      const double radius = std::sqrt(-2.0 * std::log(uniform()));
      const double angle = 2.0 * kPi * uniform();
      values[i] = static_cast<float>(radius * std::cos(angle));
      values[i + 1] = static_cast<float>(radius * std::sin(angle));
    }
    double sum = 0.0;
    for (float value : values) sum += value;
    const double mean = sum / kNoiseTableSize;
    double power = 0.0;
    for (float value : values) power += (value - mean) * (value - mean);
    const double rms = std::sqrt(power / kNoiseTableSize);
    for (float& value : values) value = static_cast<float>((value - mean) / rms);
    return values;
  }();
  return table;
}

uint8_t quantise(float value) {
  // Offset binary around 127.5: truncating value + 128 keeps zero signal
  // centred between codes 127 and 128, as the converter's output is.
  const float shifted = std::clamp(value + 128.0f, 0.0f, 255.0f);
  return static_cast<uint8_t>(static_cast<int>(shifted));
}

}  // namespace

bool Scene::View::operator==(const View& other) const {
  return center_hz == other.center_hz && sample_rate_hz == other.sample_rate_hz &&
         gain_db == other.gain_db && carriers_visible == other.carriers_visible;
}

Scene::Scene(SceneConfig config) : config_(std::move(config)), tones_(config_.carriers.size()) {}

void Scene::look(const View& view) {
  view_ = view;
  looked_ = true;
  const double scale = std::pow(10.0, view.gain_db / 20.0) * kFullScale;
  noise_sigma_ =
      static_cast<float>(std::pow(10.0, config_.noise_db / 20.0) * scale / std::sqrt(2.0));
  for (std::size_t i = 0; i < tones_.size(); ++i) {
    const Carrier& carrier = config_.carriers[i];
    Tone& tone = tones_[i];
    const double offset_hz = carrier.frequency_hz - view.center_hz;
    tone.visible = view.carriers_visible && view.sample_rate_hz > 0.0 &&
                   std::abs(offset_hz) < view.sample_rate_hz / 2.0;
    if (!tone.visible) continue;
    const double step = 2.0 * kPi * offset_hz / view.sample_rate_hz;
    tone.amplitude = std::pow(10.0, carrier.level_db / 20.0) * scale;
    tone.within_re.resize(kChunkPairs + 1);
    tone.within_im.resize(kChunkPairs + 1);
    tone.within_re_f.resize(kChunkPairs);
    tone.within_im_f.resize(kChunkPairs);
    for (std::size_t k = 0; k <= kChunkPairs; ++k) {
      tone.within_re[k] = std::cos(step * static_cast<double>(k));
      tone.within_im[k] = std::sin(step * static_cast<double>(k));
      if (k < kChunkPairs) {
        tone.within_re_f[k] = static_cast<float>(tone.within_re[k]);
        tone.within_im_f[k] = static_cast<float>(tone.within_im[k]);
      }
    }
  }
}

void Scene::fill(uint8_t* out, std::size_t bytes, const View& view) {
  if (!looked_ || !(view == view_)) look(view);
  const std::array<float, kNoiseTableSize>& noise = noiseTable();
  float re[kChunkPairs];
  float im[kChunkPairs];
  const std::size_t pairs = bytes / 2;
  for (std::size_t done = 0; done < pairs; done += kChunkPairs) {
    // Noise for a whole chunk even when fewer pairs are needed: it keeps the
    // loop free of a remainder.
    uint32_t state[kNoiseStreams];
    for (std::size_t j = 0; j < kNoiseStreams; ++j) state[j] = noise_state_[j];
    for (std::size_t k = 0; k < kChunkPairs; k += kNoiseStreams) {
      for (std::size_t j = 0; j < kNoiseStreams; ++j) {
        uint32_t x = state[j];
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        state[j] = x;
        re[k + j] = noise[x & kNoiseMask] * noise_sigma_;
        im[k + j] = noise[(x >> 20) & kNoiseMask] * noise_sigma_;
      }
    }
    for (std::size_t j = 0; j < kNoiseStreams; ++j) noise_state_[j] = state[j];

    const std::size_t count = std::min(kChunkPairs, pairs - done);
    for (Tone& tone : tones_) {
      if (!tone.visible) continue;
      const auto start_re = static_cast<float>(tone.amplitude * tone.phase_re);
      const auto start_im = static_cast<float>(tone.amplitude * tone.phase_im);
      const float* within_re = tone.within_re_f.data();
      const float* within_im = tone.within_im_f.data();
      for (std::size_t k = 0; k < kChunkPairs; ++k) {
        re[k] += start_re * within_re[k] - start_im * within_im[k];
        im[k] += start_re * within_im[k] + start_im * within_re[k];
      }
      // Advance by the pairs really used, so a short transfer leaves no
      // phase jump behind.
      const double step_re = tone.within_re[count];
      const double step_im = tone.within_im[count];
      const double next_re = tone.phase_re * step_re - tone.phase_im * step_im;
      const double next_im = tone.phase_re * step_im + tone.phase_im * step_re;
      const double magnitude = std::sqrt(next_re * next_re + next_im * next_im);
      tone.phase_re = next_re / magnitude;
      tone.phase_im = next_im / magnitude;
    }

    uint8_t* chunk = out + 2 * done;
    for (std::size_t k = 0; k < count; ++k) {
      chunk[2 * k] = quantise(re[k]);
      chunk[2 * k + 1] = quantise(im[k]);
    }
  }
}

uint32_t transferLength(const FaultConfig& faults, uint32_t ordinal, uint32_t bytes) {
  if (faults.short_every == 0 || ordinal % faults.short_every != 0) return bytes;
  return faults.short_bytes > 0 && faults.short_bytes < bytes ? faults.short_bytes : bytes / 2;
}

void fillTransfer(uint8_t* out, std::size_t bytes, bool test_mode, uint8_t& test_counter,
                  Scene& scene, const Scene::View& view, bool sequence, uint32_t number) {
  if (test_mode) {
    // Test mode replaces the samples by a byte counter that runs on across
    // transfers, which is what loss checkers count on.
    for (std::size_t i = 0; i < bytes; ++i) out[i] = test_counter++;
  } else {
    scene.fill(out, bytes, view);
  }
  if (sequence && bytes >= 4) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(number >> (8 * i));
  }
}

}  // namespace brastovina::sim
