// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Peak finding over an averaged spectrum. The median stands for the noise
// floor: carriers occupy few bins, so it is not pulled up by them. A Hann
// window spreads a tone over about three bins, hence the two-bin
// neighbourhood for a local maximum.
#include <algorithm>
#include <cmath>

#include "power_average.h"

namespace spectrum {
namespace {

constexpr double kMinProminenceDb = 10;
constexpr std::size_t kNeighbourhood = 2;

bool isLocalMaximum(const std::vector<double>& power_db, std::size_t k) {
  for (std::size_t d = 1; d <= kNeighbourhood; ++d) {
    // Ties go to the lower bin so that a flat top yields one peak.
    if (power_db[k - d] >= power_db[k] || power_db[k + d] > power_db[k]) return false;
  }
  return true;
}

}  // namespace

std::vector<Peak> findPeaks(const Spectrum& spectrum, double centre_hz, double sample_rate_hz,
                            std::size_t max_peaks) {
  const std::vector<double>& power_db = spectrum.power_db;
  const std::size_t n = power_db.size();
  std::vector<Peak> peaks;
  if (spectrum.frames == 0 || n < 2 * kNeighbourhood + 1) return peaks;

  std::vector<double> sorted = power_db;
  std::nth_element(sorted.begin(), sorted.begin() + n / 2, sorted.end());
  const double threshold_db = sorted[n / 2] + kMinProminenceDb;

  const double bin_hz = sample_rate_hz / static_cast<double>(n);
  for (std::size_t k = kNeighbourhood; k + kNeighbourhood < n; ++k) {
    if (power_db[k] < threshold_db || !isLocalMaximum(power_db, k)) continue;
    const double left = power_db[k - 1], top = power_db[k], right = power_db[k + 1];
    const double curvature = left - 2 * top + right;
    const double offset = curvature < 0 ? 0.5 * (left - right) / curvature : 0;
    const double bin = static_cast<double>(k) + offset - static_cast<double>(n / 2);
    peaks.push_back({centre_hz + bin * bin_hz, top - 0.25 * (left - right) * offset});
  }
  std::sort(peaks.begin(), peaks.end(),
            [](const Peak& a, const Peak& b) { return a.power_db > b.power_db; });
  if (peaks.size() > max_peaks) peaks.resize(max_peaks);
  return peaks;
}

Ticks niceTicks(double low, double high, int target_count) {
  Ticks ticks;
  if (!(high > low) || target_count < 1) return ticks;
  const double rough = (high - low) / target_count;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  double step = 10 * magnitude;
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * magnitude >= rough * (1 - 1e-9)) {
      step = factor * magnitude;
      break;
    }
  }
  const double tolerance = step * 1e-9;
  const double first = std::ceil(low / step - 1e-9);
  for (double i = first; i * step <= high + tolerance; i += 1) {
    ticks.values.push_back(i == 0 ? 0.0 : i * step);
  }
  ticks.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  return ticks;
}

}  // namespace spectrum
