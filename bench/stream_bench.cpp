// Figures for the stream's hot path, each printed against its goal from the
// medians of the same run: the 16-bit conversion beside memcpy of its 2B
// output bytes, a 1 KiB conversion in ns, the read callback's own cost
// without the conversion, and the allocations it makes per block. Nothing
// here fails on a slow machine; it prints. Instruction counts (callgrind) and
// the Windows build's code are looked at by the scripts beside this file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "core/plugin_state.h"
#include "extio/plugin_state.h"
#include "stream/conversion.h"
#include "stream/stream_state.h"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kSmallBlockBytes = 1 * kKiB;
constexpr std::size_t kCompareFromBytes = 16 * kKiB;
constexpr std::size_t kCompareToBytes = 256 * kKiB;
constexpr int kRepetitions = 5;

constexpr double kMemcpyRatioGoal = 0.95;
constexpr double kSmallBlockGoalNs = 50.0;
constexpr double kCallbackGoalNs = 100.0;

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

template <void (*Convert)(const uint8_t*, int16_t*, std::size_t)>
void convertBlock(benchmark::State& state) {
  const auto block_bytes = static_cast<std::size_t>(state.range(0));
  AlignedBytes in(block_bytes);
  AlignedBytes out(2 * block_bytes);
  auto* samples = reinterpret_cast<int16_t*>(out.bytes.get());
  for (auto _ : state) {
    Convert(in.bytes.get(), samples, block_bytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block_bytes));
}

void BM_Conversion(benchmark::State& state) { convertBlock<stream::convertToS16>(state); }
void BM_PortableConversion(benchmark::State& state) {
  convertBlock<stream::convertToS16Portable>(state);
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

BENCHMARK(BM_Conversion)->Apply(blockSizes)->Apply(common);
BENCHMARK(BM_Memcpy2B)->Apply(blockSizes)->Apply(common);
BENCHMARK(BM_PortableConversion)->Arg(64 * kKiB)->Apply(common);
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
    std::printf(
        "  16-bit conversion vs memcpy of its 2B output bytes, speed ratio (goal >= %.2fx):\n",
        kMemcpyRatioGoal);
    for (std::size_t b = kCompareFromBytes; b <= kCompareToBytes; b *= 2) {
      const Median& conversion = at("BM_Conversion", b);
      const Median& copy = at("BM_Memcpy2B", b);
      const double ratio = copy.ns / conversion.ns;
      std::printf("    B = %3zu KiB: conversion %8.1f ns, memcpy %8.1f ns -> %.2fx  %s\n", b / kKiB,
                  conversion.ns, copy.ns, ratio, verdict(ratio >= kMemcpyRatioGoal));
    }
    const double small_ns = at("BM_Conversion", kSmallBlockBytes).ns;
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
    const double portable_ns = at("BM_PortableConversion", 64 * kKiB).ns;
    std::printf(
        "  for comparison, the portable loop at B = 64 KiB: %.1f ns, %.1fx the SSE2 loop's time\n",
        portable_ns, portable_ns / at("BM_Conversion", 64 * kKiB).ns);
  }

 private:
  struct Median {
    bool found = false;
    double ns = 0;
    double allocations = 0;
  };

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
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printGoals();
  benchmark::Shutdown();
  return 0;
}
