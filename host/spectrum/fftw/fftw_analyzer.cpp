// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Spectrum accumulation with FFTW: frames of fft_size I/Q pairs, the first
// of every frame_stride pairs, Hann-windowed, their squared magnitudes
// summed per bin. The pairs between frames are skipped unread. Frames and
// strides run across block boundaries, so the block size does not matter. The plan is made in the
// constructor because FFTW's planner is not thread-safe; executing the plan on the writer thread
// is.
#include <fftw3.h>

#include <algorithm>
#include <cmath>

#include "../power_average.h"

namespace spectrum {
namespace {

constexpr double kPi = 3.14159265358979323846;

class FftwAnalyzer final : public Analyzer {
 public:
  FftwAnalyzer(int sample_bits, std::size_t fft_size, std::size_t frame_stride)
      : sample_bits_(sample_bits),
        size_(fft_size),
        stride_(frame_stride > fft_size ? frame_stride : fft_size),
        input_(fftw_alloc_complex(fft_size)),
        output_(fftw_alloc_complex(fft_size)),
        plan_(fftw_plan_dft_1d(static_cast<int>(fft_size), input_, output_, FFTW_FORWARD,
                               FFTW_ESTIMATE)),
        window_(fft_size),
        power_sum_(fft_size, 0.0) {
    for (std::size_t i = 0; i < size_; ++i) {
      window_[i] =
          0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(size_));
      window_sum_ += window_[i];
    }
  }
  ~FftwAnalyzer() override {
    fftw_destroy_plan(plan_);
    fftw_free(input_);
    fftw_free(output_);
  }

  void add(const uint8_t* data, std::size_t bytes) override {
    const std::size_t pairs = bytes / (sample_bits_ == 8 ? 2 : 4);
    std::size_t at = 0;
    while (at < pairs) {
      if (position_ < size_) {
        const std::size_t take = std::min(pairs - at, size_ - position_);
        if (sample_bits_ == 8) {
          for (std::size_t i = 2 * at; i < 2 * (at + take); i += 2) {
            push((data[i] - 128) / 128.0, (data[i + 1] - 128) / 128.0);
          }
        } else {
          const auto* samples = reinterpret_cast<const int16_t*>(data);
          for (std::size_t i = 2 * at; i < 2 * (at + take); i += 2) {
            push(samples[i] / 32768.0, samples[i + 1] / 32768.0);
          }
        }
        at += take;
        position_ += take;
      } else {
        const std::size_t skip = std::min(pairs - at, stride_ - position_);
        at += skip;
        position_ += skip;
      }
      if (position_ == stride_) position_ = 0;
    }
  }

  Spectrum result() const override {
    Spectrum spectrum;
    spectrum.frames = frames_;
    if (frames_ == 0) return spectrum;
    spectrum.power_db.resize(size_);
    // A full-scale tone comes out at 0 dB whatever the window.
    const double scale = 1.0 / (static_cast<double>(frames_) * window_sum_ * window_sum_);
    for (std::size_t k = 0; k < size_; ++k) {
      const double power = power_sum_[(k + size_ / 2) % size_] * scale;
      spectrum.power_db[k] = 10 * std::log10(power > 1e-30 ? power : 1e-30);
    }
    return spectrum;
  }

 private:
  void push(double i, double q) {
    input_[filled_][0] = i * window_[filled_];
    input_[filled_][1] = q * window_[filled_];
    if (++filled_ < size_) return;
    filled_ = 0;
    fftw_execute(plan_);
    for (std::size_t k = 0; k < size_; ++k) {
      power_sum_[k] += output_[k][0] * output_[k][0] + output_[k][1] * output_[k][1];
    }
    ++frames_;
  }

  int sample_bits_;
  std::size_t size_;
  std::size_t stride_;
  fftw_complex* input_;
  fftw_complex* output_;
  fftw_plan plan_;
  std::vector<double> window_;
  double window_sum_ = 0;
  std::vector<double> power_sum_;
  std::size_t filled_ = 0;    // pairs of the frame being filled
  std::size_t position_ = 0;  // pairs into the current stride
  uint64_t frames_ = 0;
};

}  // namespace

bool analysisAvailable() { return true; }

std::unique_ptr<Analyzer> makeAnalyzer(int sample_bits, std::size_t fft_size,
                                       std::size_t frame_stride) {
  return std::make_unique<FftwAnalyzer>(sample_bits, fft_size, frame_stride);
}

}  // namespace spectrum
