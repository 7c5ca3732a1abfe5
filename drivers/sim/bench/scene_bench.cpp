// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Cost of generating the simulated scene: one default-size transfer (262144
// bytes, 131072 I/Q pairs) at 3.2 MS/s, reported as time per transfer and as
// the share of one core that streaming in real time at 3.2 MS/s takes, with
// noise only and with the default three carriers in view. Leaves out pacing
// and callbacks, which cost nothing measurable next to generation.
#include "config.h"
#include "scene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using brastovina::sim::Scene;

constexpr double kSampleRateHz = 3200000.0;
constexpr std::size_t kTransferBytes = 262144;
constexpr double kTransferNs = kTransferBytes / 2 / kSampleRateHz * 1e9;

// Nanoseconds per transfer of the last run of each case, for the summary.
std::map<std::string, double>& results() {
  static std::map<std::string, double> by_case;
  return by_case;
}

void fillTransfer(benchmark::State& state, const char* name, std::size_t visible_carriers) {
  brastovina::sim::SceneConfig config = brastovina::sim::defaultConfig().scene;
  config.carriers.resize(visible_carriers);
  Scene scene(config);
  Scene::View view;
  view.center_hz = 100.0e6;
  view.sample_rate_hz = kSampleRateHz;
  view.carriers_visible = true;
  std::vector<uint8_t> buffer(kTransferBytes);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    scene.fill(buffer.data(), buffer.size(), view);
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  const double ns_per_transfer = elapsed.count() / static_cast<double>(state.iterations());
  results()[name] = ns_per_transfer;
  state.counters["ns_per_transfer"] = ns_per_transfer;
  state.counters["core_share"] = ns_per_transfer / kTransferNs;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTransferBytes));
}

void BM_SceneNoiseOnly(benchmark::State& state) { fillTransfer(state, "noise only", 0); }
void BM_SceneDefaultCarriers(benchmark::State& state) { fillTransfer(state, "three carriers", 3); }

BENCHMARK(BM_SceneNoiseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneDefaultCarriers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [name, ns_per_transfer] : results()) {
    std::printf("scene, %s: %.0f ns per %zu-byte transfer = %.2f %% of one core at 3.2 MS/s\n",
                name.c_str(), ns_per_transfer, kTransferBytes,
                100.0 * ns_per_transfer / kTransferNs);
  }
  return 0;
}
