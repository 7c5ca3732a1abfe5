// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Figures for the stream's hot path, each printed against its goal from the
// medians of the same run: each path of the 16-bit conversion beside memcpy
// of its 2B output bytes, the conversion through the path chosen at load
// beside a direct call of that path, a 1 KiB conversion in ns, the read
// callback's own cost without the conversion, and the allocations it makes
// per block, and the watchdog's wakeups per second while a stream runs on
// the fake driver. Nothing here fails on a slow machine; it prints. Instruction
// counts (callgrind) and the Windows builds' code are looked at by the
// scripts beside this file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "allocation_counter.h"
#include "core/plugin_state.h"
#include "extio/extio_api.h"
#include "extio/plugin_state.h"
#include "fake_rtlsdr.h"
#include "stream/conversion.h"
#include "stream/stream_state.h"
#include "stream/streaming.h"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kSmallBlockBytes = 1 * kKiB;
constexpr std::size_t kCompareFromBytes = 16 * kKiB;
constexpr std::size_t kCompareToBytes = 256 * kKiB;
constexpr int kRepetitions = 5;

constexpr std::size_t kAvx2GoalToBytes = 128 * kKiB;

constexpr double kSse2MemcpyRatioGoal = 0.95;
constexpr double kAvx2MemcpyRatioGoal = 1.30;
constexpr double kSmallBlockGoalNs = 50.0;
constexpr double kCallbackGoalNs = 100.0;
constexpr double kWatchdogWakeupsGoal = 2.0;

// Cache-line aligned buffers: glibc's memcpy is at its best on them, and on
// some CPUs (AMD Zen 3) far slower when source and destination differ by a
// few bytes within a page, which would flatter the conversion.
struct AlignedBytes {
  explicit AlignedBytes(std::size_t size)
      : bytes(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64))) {
    for (std::size_t i = 0; i < size; ++i) bytes.get()[i] = static_cast<uint8_t>(i * 7);
  }
  struct Free {
    void operator()(uint8_t* memory) const { std::free(memory); }
  };
  std::unique_ptr<uint8_t, Free> bytes;
};

void convertBlock(benchmark::State& state, stream::Conversion convert) {
  const auto block_bytes = static_cast<std::size_t>(state.range(0));
  AlignedBytes in(block_bytes);
  AlignedBytes out(2 * block_bytes);
  auto* samples = reinterpret_cast<int16_t*>(out.bytes.get());
  for (auto _ : state) {
    convert(in.bytes.get(), samples, block_bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block_bytes));
}

// What the read callback calls: the path chosen at load, through its pointer.
void BM_Conversion(benchmark::State& state) { convertBlock(state, stream::convertToS16); }

// Each path called directly, registered in main for the paths this machine has.
std::string pathBenchmark(stream::ConversionPath path) {
  return std::string("BM_Path_") + stream::conversionPathName(path);
}

// The yardstick: copying as many bytes as the conversion writes.
void BM_Memcpy2B(benchmark::State& state) {
  const auto block_bytes = static_cast<std::size_t>(state.range(0));
  AlignedBytes from(2 * block_bytes);
  AlignedBytes to(2 * block_bytes);
  for (auto _ : state) {
    std::memcpy(to.bytes.get(), from.bytes.get(), 2 * block_bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block_bytes));
}

void trivialHost(int32_t, int32_t, float, void* data) { benchmark::DoNotOptimize(data); }

// The read callback as the driver calls it, 1 KiB blocks, a host that does
// nothing: in 8-bit mode that is all the callback's own work.
void readCallback(benchmark::State& state, bool u8_mode) {
  extio::resetPlugin();
  core::state().u8_mode = u8_mode;
  core::state().host_callback = trivialHost;
  stream::StreamState& s = stream::state();
  s.block_bytes = kSmallBlockBytes;
  if (!u8_mode) s.conversion_buffer.reset(new int16_t[kSmallBlockBytes]);
  AlignedBytes block(kSmallBlockBytes);
  const uint64_t allocations_before = bench::allocationCount();
  for (auto _ : state) {
    stream::readCallback(block.bytes.get(), kSmallBlockBytes, &s);
  }
  const auto allocations = static_cast<double>(bench::allocationCount() - allocations_before);
  state.counters["allocs_per_block"] =
      benchmark::Counter(allocations, benchmark::Counter::kAvgIterations);
  extio::resetPlugin();
}

void BM_ReadCallback8Bit(benchmark::State& state) { readCallback(state, true); }
void BM_ReadCallback16Bit(benchmark::State& state) { readCallback(state, false); }

void blockSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(static_cast<int64_t>(kSmallBlockBytes));
  for (std::size_t b = kCompareFromBytes; b <= kCompareToBytes; b *= 2) {
    benchmark->Arg(static_cast<int64_t>(b));
  }
}

void common(benchmark::internal::Benchmark* benchmark) { benchmark->Unit(benchmark::kNanosecond); }

BENCHMARK(BM_Memcpy2B)->Apply(blockSizes)->Apply(common);
BENCHMARK(BM_Conversion)
    ->Arg(static_cast<int64_t>(kSmallBlockBytes))
    ->Arg(64 * kKiB)
    ->Apply(common);
BENCHMARK(BM_ReadCallback8Bit)->Apply(common);
BENCHMARK(BM_ReadCallback16Bit)->Apply(common);

// The console table, without colours (the output is mostly read from a
// log), and the medians kept for the goals.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  GoalReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      Median& m = medians_[name];
      m.ns = run.GetAdjustedRealTime();
      const auto counter = run.counters.find("allocs_per_block");
      if (counter != run.counters.end()) m.allocations = counter->second.value;
      m.found = true;
    }
  }

  void printGoals() const {
    std::printf("\nGoals (medians of the repetitions in this run):\n");
    printPathTable();
    const stream::ConversionPath chosen = stream::conversionPath();
    const double small_ns = at("BM_Conversion", kSmallBlockBytes).ns;
    std::printf(
        "  the conversion through the path chosen at load (%s) against a direct call of that "
        "path:\n",
        stream::conversionPathName(chosen));
    for (std::size_t b : {kSmallBlockBytes, 64 * kKiB}) {
      const double through = at("BM_Conversion", b).ns;
      const double direct = at(pathBenchmark(chosen), b).ns;
      std::printf("    B = %3zu KiB: %.1f ns against %.1f ns, %+.1f ns\n", b / kKiB, through,
                  direct, through - direct);
    }
    std::printf(
        "  16-bit conversion of a 1 KiB block (goal <= %.0f ns): %.1f ns -> %.2f of the goal  %s\n",
        kSmallBlockGoalNs, small_ns, small_ns / kSmallBlockGoalNs,
        verdict(small_ns <= kSmallBlockGoalNs));
    const Median& u8 = at("BM_ReadCallback8Bit");
    const Median& s16 = at("BM_ReadCallback16Bit");
    std::printf(
        "  read callback without the conversion, 1 KiB blocks (goal <= %.0f ns per block):\n",
        kCallbackGoalNs);
    std::printf(
        "    8-bit path (all of the callback's own work): %.1f ns -> %.2f of the goal  %s\n", u8.ns,
        u8.ns / kCallbackGoalNs, verdict(u8.ns <= kCallbackGoalNs));
    const double s16_own_ns = s16.ns - small_ns;
    std::printf(
        "    16-bit path less its conversion: %.1f - %.1f = %.1f ns -> %.2f of the goal  %s\n",
        s16.ns, small_ns, s16_own_ns, s16_own_ns / kCallbackGoalNs,
        verdict(s16_own_ns <= kCallbackGoalNs));
    std::printf("  allocations per block in the read callback (goal 0): 8-bit %g, 16-bit %g  %s\n",
                u8.allocations, s16.allocations,
                verdict(u8.allocations == 0 && s16.allocations == 0));
  }

 private:
  struct Median {
    bool found = false;
    double ns = 0;
    double allocations = 0;
  };

  // Each path's time per block and its speed against memcpy(2B), side by
  // side, with the goal of the vector paths where one applies.
  void printPathTable() const {
    std::printf(
        "  16-bit conversion vs memcpy of its 2B output bytes, speed ratio (goals: sse2 >= %.2fx "
        "for B = %zu-%zu KiB, avx2 >= %.2fx for B = %zu-%zu KiB):\n",
        kSse2MemcpyRatioGoal, kCompareFromBytes / kKiB, kCompareToBytes / kKiB,
        kAvx2MemcpyRatioGoal, kCompareFromBytes / kKiB, kAvx2GoalToBytes / kKiB);
    std::printf("    %-9s %12s", "B", "memcpy(2B)");
    for (stream::ConversionPath path : stream::kConversionPaths) {
      if (stream::conversionKernel(path)) std::printf("  %-27s", stream::conversionPathName(path));
    }
    std::printf("\n");
    std::vector<std::size_t> sizes = {kSmallBlockBytes};
    for (std::size_t b = kCompareFromBytes; b <= kCompareToBytes; b *= 2) sizes.push_back(b);
    for (std::size_t b : sizes) {
      const double copy_ns = at("BM_Memcpy2B", b).ns;
      std::printf("    %3zu KiB   %9.1f ns", b / kKiB, copy_ns);
      for (stream::ConversionPath path : stream::kConversionPaths) {
        if (!stream::conversionKernel(path)) continue;
        const double ns = at(pathBenchmark(path), b).ns;
        const double ratio = copy_ns / ns;
        const char* goal = "";
        if (b >= kCompareFromBytes && path == stream::ConversionPath::kSse2) {
          goal = verdict(ratio >= kSse2MemcpyRatioGoal);
        } else if (b >= kCompareFromBytes && b <= kAvx2GoalToBytes &&
                   path == stream::ConversionPath::kAvx2) {
          goal = verdict(ratio >= kAvx2MemcpyRatioGoal);
        }
        std::printf("  %9.1f ns %5.2fx %-7s", ns, ratio, goal);
      }
      std::printf("\n");
    }
    for (stream::ConversionPath path : stream::kConversionPaths) {
      if (!stream::conversionKernel(path)) {
        std::printf("    (no %s path on this build or this processor)\n",
                    stream::conversionPathName(path));
      }
    }
  }

  const Median& at(const std::string& function, std::size_t block_bytes = 0) const {
    static const Median kMissing;
    const std::string name = block_bytes ? function + "/" + std::to_string(block_bytes) : function;
    const auto found = medians_.find(name);
    if (found == medians_.end()) {
      std::printf("  (no figure for %s in this run)\n", name.c_str());
      return kMissing;
    }
    return found->second;
  }

  static const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

  std::map<std::string, Median> medians_;
};

void ignoreBlocks(int32_t, int32_t, float, void*) {}

// A default stream (64 KiB blocks at 2.4 MS/s) from the fake driver, its
// blocks paced as the dongle's come; the wakeups counted over a few seconds.
void printWatchdogWakeups() {
  constexpr auto kMeasured = std::chrono::seconds(4);
  extio::resetPlugin();
  fake::reset();
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = std::chrono::microseconds(13653);  // 32768 pairs at 2.4 MS/s
  fake::setReadLoop(loop);
  SetCallback(ignoreBlocks);
  char name[16], model[16];
  int type = 0;
  if (!InitHW(name, model, &type) || !OpenHW() || StartHW64(100000000) < 0) {
    std::printf("  watchdog wakeups: no stream on the fake driver\n");
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const uint64_t before = stream::watchdogWakeups();
  std::this_thread::sleep_for(kMeasured);
  const double per_second = static_cast<double>(stream::watchdogWakeups() - before) /
                            static_cast<double>(kMeasured.count());
  StopHW();
  CloseHW();
  extio::resetPlugin();
  std::printf("  watchdog wakeups per second while streaming (goal <= %.0f): %.2f  %s\n",
              kWatchdogWakeupsGoal, per_second,
              per_second <= kWatchdogWakeupsGoal ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults for a busy machine: several short repetitions, their medians.
  // Flags given on the command line come later and win.
  const std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
  std::vector<char*> args = {argv[0], const_cast<char*>(repetitions.c_str()),
                             const_cast<char*>("--benchmark_min_time=0.1"),
                             const_cast<char*>("--benchmark_report_aggregates_only=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  for (stream::ConversionPath path : stream::kConversionPaths) {
    const stream::Conversion convert = stream::conversionKernel(path);
    if (!convert) continue;
    benchmark::RegisterBenchmark(pathBenchmark(path).c_str(), convertBlock, convert)
        ->Apply(blockSizes)
        ->Apply(common);
  }
  std::printf("Conversion path chosen at load on this machine: %s\n",
              stream::conversionPathName(stream::conversionPath()));
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printGoals();
  printWatchdogWakeups();
  benchmark::Shutdown();
  return 0;
}
