// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The averaged power spectrum of a capture: its accumulation (FFTW), the
// strongest peaks, the axis ticks and the PNG picture (cairo). Analysis and
// picture each have a "none" build for toolchains without the library;
// peaks and ticks are portable. Frequencies are absolute Hz: the centre of
// the spectrum is the tuned frequency.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace spectrum {

struct Spectrum {
  // Average power per bin in dB relative to the sample format's full scale,
  // lowest frequency first: bin k stands at centre + (k - N/2) * rate / N.
  std::vector<double> power_db;
  uint64_t frames = 0;  // FFT frames averaged; 0 when too few samples came
};

// Fed by one thread (the host's writer); made and read by another before
// and after that thread runs.
class Analyzer {
 public:
  virtual ~Analyzer() = default;
  // Whole I/Q pairs as the plug-in delivered them.
  virtual void add(const uint8_t* data, std::size_t bytes) = 0;
  virtual Spectrum result() const = 0;
};

inline constexpr std::size_t kFftSize = 2048;
// The average needs a few hundred frames, not every sample: the analyser
// takes one frame of kFftSize pairs at the start of every frameStride()
// pairs, about this many a second, so its cost stays small beside the
// stream's whatever the rate.
inline constexpr std::size_t kFramesPerSecond = 100;
inline std::size_t frameStride(double sample_rate_hz) {
  const auto per_frame = static_cast<std::size_t>(sample_rate_hz / kFramesPerSecond);
  return per_frame > kFftSize ? per_frame : kFftSize;
}

// sample_bits 8 (unsigned, 128 = zero) or 16 (signed). Analyses the first
// fft_size pairs of every frame_stride pairs (frame_stride >= fft_size;
// equal: every pair). nullptr when this build has no FFT.
std::unique_ptr<Analyzer> makeAnalyzer(int sample_bits, std::size_t fft_size,
                                       std::size_t frame_stride);
bool analysisAvailable();

struct Peak {
  double frequency_hz = 0;
  double power_db = 0;
};

// The strongest local maxima standing at least 10 dB above the median
// level, strongest first, at most max_peaks, each placed between bins by a
// parabola through its neighbours.
std::vector<Peak> findPeaks(const Spectrum& spectrum, double centre_hz, double sample_rate_hz,
                            std::size_t max_peaks);

struct Ticks {
  std::vector<double> values;
  int decimals = 0;  // enough to tell neighbouring ticks apart
};
// Round values (1, 2 or 5 times a power of ten apart) covering low..high,
// about target_count of them.
Ticks niceTicks(double low, double high, int target_count);

struct Picture {
  double centre_hz = 0;
  double sample_rate_hz = 0;
  std::vector<Peak> peaks;  // marked and labelled
};
inline constexpr int kPictureWidth = 1200;
inline constexpr int kPictureHeight = 600;

// Draws the spectrum with a frequency axis in MHz and a power axis in dB.
// False with *error when it cannot be drawn or written; builds without
// cairo always answer false.
bool writePng(const std::string& path, const Spectrum& spectrum, const Picture& picture,
              std::string* error);
bool pictureAvailable();

}  // namespace spectrum
