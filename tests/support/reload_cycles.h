// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// What the reload tests of both platforms share: the host's side of a
// cycle (which way it stops, what its callback does) and the loop that
// runs the cycles, measures the process after each, prints the figures and
// judges them against the baseline of the warm-up's last cycle.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace reload {

inline constexpr int kWarmUpCycles = 20;
inline constexpr int kLostEvery = 10;
inline constexpr int kBlocksPerCycle = 3;

// Every tenth cycle loses the dongle and stops from inside the plug-in's
// stop request (108); the cycle after it stops from inside a data block.
enum class StopFrom { kHostThread, kLossCallback, kDataCallback };

// The host's callback state of the running cycle.
struct Host {
  std::atomic<StopFrom> stop_from{StopFrom::kHostThread};
  std::atomic<int> blocks{0};
  std::atomic<int> stop_requests{0};

  StopFrom startCycle(int cycle) {
    stop_from = cycle % kLostEvery == 0   ? StopFrom::kLossCallback
                : cycle % kLostEvery == 1 ? StopFrom::kDataCallback
                                          : StopFrom::kHostThread;
    blocks = 0;
    stop_requests = 0;
    return stop_from;
  }

  // What the callback does with a block (count >= 0) or a notification;
  // `stop` is the plug-in's StopHW.
  template <class Stop>
  void onCallback(int count, int status, Stop stop) {
    if (count >= 0) {
      if (blocks.fetch_add(1) + 1 == kBlocksPerCycle && stop_from == StopFrom::kDataCallback)
        stop();
      return;
    }
    if (status != 108) return;
    stop_requests.fetch_add(1);
    if (stop_from == StopFrom::kLossCallback) stop();
  }
};

// One figure of the process: what it is now, and how far above the
// baseline it may go, in all and per cycle since the baseline.
struct Figure {
  const char* name;
  long value;
  long limit;
  long limit_per_cycle = 0;
};

inline void printRow(int cycle, const std::vector<Figure>& figures) {
  std::printf("%6d", cycle);
  for (const Figure& f : figures) std::printf(" %12ld", f.value);
  std::printf("\n");
  std::fflush(stdout);
}

// Every figure above its limit, or empty.
inline std::string overLimits(const std::vector<Figure>& now, const std::vector<Figure>& base,
                              int cycles_since) {
  std::string over;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const long limit = now[i].limit + now[i].limit_per_cycle * cycles_since;
    if (now[i].value - base[i].value <= limit) continue;
    over += std::string(over.empty() ? "" : ", ") + now[i].name + " " +
            std::to_string(base[i].value) + " -> " + std::to_string(now[i].value) + " (limit +" +
            std::to_string(limit) + ")";
  }
  return over;
}

// Runs `cycles` cycles of `run_cycle(cycle)` (an empty answer when all went
// as a host expects, else what failed) and `measure()` after each. The
// answer is the program's exit status: 0 when every cycle went well and
// every figure stayed within its limits.
template <class RunCycle, class Measure>
int runCycles(int cycles, int report_every, RunCycle run_cycle, Measure measure) {
  std::vector<Figure> baseline = measure();
  std::printf("%6s", "cycle");
  for (const Figure& f : baseline) std::printf(" %12s", f.name);
  std::printf("\n");
  printRow(0, baseline);
  std::string first_over;
  int failures = 0;
  const auto started = std::chrono::steady_clock::now();
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    const std::string fault = run_cycle(cycle);
    if (!fault.empty()) {
      std::printf("cycle %d: %s\n", cycle, fault.c_str());
      if (++failures > 5) return 1;
    }
    const std::vector<Figure> now = measure();
    if (cycle % report_every == 0 || cycle == kWarmUpCycles) printRow(cycle, now);
    if (cycle == kWarmUpCycles) baseline = now;
    if (cycle <= kWarmUpCycles || !first_over.empty()) continue;
    const std::string over = overLimits(now, baseline, cycle - kWarmUpCycles);
    if (over.empty()) continue;
    first_over = "cycle " + std::to_string(cycle) + ": " + over;
    printRow(cycle, now);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  std::printf("%d cycles, %.1f ms each on average; limits over cycle %d:", cycles,
              took.count() / cycles, kWarmUpCycles);
  for (const Figure& f : baseline) {
    std::printf(" %s +%ld", f.name, f.limit);
    if (f.limit_per_cycle) std::printf(" and +%ld a cycle", f.limit_per_cycle);
  }
  std::printf("\n");
  if (!first_over.empty()) std::printf("LEAK: %s\n", first_over.c_str());
  return first_over.empty() && failures == 0 ? 0 : 1;
}

}  // namespace reload
