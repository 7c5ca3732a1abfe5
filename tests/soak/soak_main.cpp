// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The soak: the plug-in streaming from the simulated dongle for a long time
// at 3.2 MS/s in 16-bit samples while the host's thread keeps tuning,
// setting the rate, the gain and the IF level and the user keeps working the
// panel; then many open/start/stop/close cycles; then the dongle pulled out
// 20 ms into every stream, back at once or (every tenth cycle) after
// 1.2 s, each loss told and the dongle recovered by StartHW. It prints the
// figures:
// blocks the driver delivered against blocks the host received (with the
// dongle's own numbering to tell loss, repeats and reordering apart), the
// process's memory after the warm-up and at the end, the longest StopHW,
// and for the unplugs the stop requests (108) and the longest silence
// before one. It fails (exit 1) on any lost, repeated or reordered block, a
// refused start, a loss not told or told twice, or a call that stops coming
// back (exit 2 from the watchdog).
//
//   brastovina_soak [--seconds S] [--cycles N] [--unplugs N] [--u8] [--report FILE]
//
// Linked with the plug-in's objects and the simulated dongle directly, so it
// drives the headless panel as a user would. The dongle's configuration
// comes from the environment (BRASTOVINA_SIM_*) as everywhere, with
// `sequence` forced on. Leaks are left to the sanitizer build it runs in;
// speed figures to the benchmarks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "config.h"
#include "core/headless/headless_message_box.h"
#include "extio/extio_api.h"
#include "panel/headless/headless_panel_controls.h"
#include "registry.h"
#include "stream_audit.h"
#include "white_box.h"

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr int64_t kBaseFrequencyHz = 100000000;
constexpr int kFastestRateRow = 0;  // 3200000 Hz
constexpr auto kFirstBlockTimeout = std::chrono::seconds(5);
constexpr auto kHangAfter = std::chrono::seconds(30);

struct Options {
  double seconds = 30;
  long cycles = 1000;
  long unplugs = 200;
  bool u8_mode = false;
  std::string report;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(
      stderr,
      "brastovina_soak: %s\nusage: brastovina_soak [--seconds S] [--cycles N] [--unplugs N] "
      "[--u8] [--report FILE]\n",
      why);
  std::exit(64);
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage(("missing value for " + arg).c_str());
      return argv[++i];
    };
    char* end = nullptr;
    if (arg == "--seconds") {
      const std::string text = value();
      options.seconds = std::strtod(text.c_str(), &end);
      if (*end || options.seconds < 0) usage("--seconds takes a number of seconds, 0 or more");
    } else if (arg == "--cycles") {
      const std::string text = value();
      options.cycles = std::strtol(text.c_str(), &end, 10);
      if (*end || options.cycles < 0) usage("--cycles takes a count, 0 or more");
    } else if (arg == "--unplugs") {
      const std::string text = value();
      options.unplugs = std::strtol(text.c_str(), &end, 10);
      if (*end || options.unplugs < 0) usage("--unplugs takes a count, 0 or more");
    } else if (arg == "--u8") {
      options.u8_mode = true;
    } else if (arg == "--report") {
      options.report = value();
    } else {
      usage(("unknown argument " + arg).c_str());
    }
  }
  return options;
}

// A call that never returns is the one failure the program cannot report
// itself; the watchdog does, naming the phase.
std::atomic<uint64_t> g_progress{0};
std::atomic<const char*> g_phase{"start"};
std::atomic<bool> g_done{false};

void watchdog() {
  uint64_t seen = g_progress;
  auto since = Clock::now();
  while (!g_done) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (g_progress != seen) {
      seen = g_progress;
      since = Clock::now();
    } else if (Clock::now() - since > kHangAfter) {
      std::fprintf(stderr, "brastovina_soak: HANG: no progress for %lld s in %s\n",
                   static_cast<long long>(kHangAfter.count()), g_phase.load());
      std::fflush(stderr);
      std::_Exit(2);
    }
  }
}

struct StopTimes {
  double longest_ms = 0;
  double total_ms = 0;
  long count = 0;

  void timedStop() {
    const auto start = Clock::now();
    StopHW();
    const double ms = Milliseconds(Clock::now() - start).count();
    longest_ms = std::max(longest_ms, ms);
    total_ms += ms;
    ++count;
  }
};

panel::headless::HeadlessPanelControls* headlessPanel() {
  return panel::headless::HeadlessPanelControls::current();
}

// One pass of the host and the user over the controls that stay live while
// streaming; the rate stays at 3.2 MS/s, set again each time.
void workControls(long i) {
  SetHWLO64(kBaseFrequencyHz + (i % 200) * 10000);
  GetHWLO64();
  ExtIoSetSrate(kFastestRateRow);
  GetHWSR();
  float gain_db = 0;
  int steps = 0;
  while (GetAttenuators(steps, &gain_db) == 0) ++steps;
  if (steps > 0) SetAttenuator(static_cast<int>(i % steps));
  GetActualAttIdx();
  ExtIoSetMGC(static_cast<int>(i % 6));
  ExtIoGetActualMgcIdx();
  if (auto* p = headlessPanel(); p && i % 10 == 0) {
    p->userClick(IDC_RTL_AGC_BOX);
    p->userType(IDC_CORRECTION_EDIT, std::to_string(i % 40));
    p->userScroll(IDC_GAIN_SLIDER, panel::kThumbTrack, -static_cast<int>((i * 7) % 500));
    p->userScroll(IDC_IF_SLIDER, panel::kThumbPosition, -static_cast<int>(i % 6));
    p->userSelect(IDC_IF_MODE_LIST, static_cast<int>(i % 3));
  }
}

bool waitForBlocks(uint64_t count) {
  return soak::waitUntil([count] { return soak::blocksThisStream() >= count; }, kFirstBlockTimeout);
}

struct Figures {
  double stream_seconds = 0;
  long control_passes = 0;
  long cycles = 0;
  long unplugs = 0;
  long untold_losses = 0;
  long refused_while_away = 0;
  int64_t longest_silence_ms = 0;
  long failed_starts = 0;
  soak::Memory before_unplugs;
  soak::Memory after_unplugs;
  soak::Memory after_warm_up;
  soak::Memory after_stream;
  soak::Memory at_end;
  StopTimes stops;
};

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  std::thread guard(watchdog);

  brastovina::sim::Config config = brastovina::sim::loadConfig();
  config.faults.sequence = true;
  const uint32_t short_every = config.faults.short_every;
  if (!brastovina::sim::Registry::instance().configure(config)) usage("cannot configure the sim");

  // As a host restores its settings: the fastest rate, manual gain so that
  // the gain calls reach the tuner.
  ExtIoSetSetting(0, std::to_string(kFastestRateRow).c_str());
  ExtIoSetSetting(1, "0");
  if (options.u8_mode) ExtIoSDRInfo(7, 0, nullptr);
  SetCallback(soak::onHostBlock);
  char name[16];
  char model[16];
  int type = 0;
  if (!InitHW(name, model, &type)) usage("InitHW failed: no simulated dongle");

  Figures figures;
  const auto start = [&](const char* phase) {
    g_phase = phase;
    soak::beginStream(white_box::blockBytes(), white_box::u8Mode(), short_every);
    if (StartHW64(kBaseFrequencyHz) <= 0) {
      ++figures.failed_starts;
      return false;
    }
    return true;
  };

  // Streaming under load.
  g_phase = "open for the stream";
  if (!OpenHW()) usage("OpenHW failed");
  std::printf("soak: %.0f s at %d Hz, %s samples, %u-byte blocks, then %ld cycles\n",
              options.seconds, GetHWSR(), options.u8_mode ? "8-bit" : "16-bit",
              white_box::blockBytes(), options.cycles);
  std::fflush(stdout);
  if (start("stream")) {
    const auto began = Clock::now();
    const auto until = began + std::chrono::duration<double>(options.seconds);
    bool warm = false;
    auto next_progress = began + std::chrono::seconds(60);
    for (long i = 0; Clock::now() < until; ++i) {
      workControls(i);
      ++figures.control_passes;
      ++g_progress;
      if (!warm && Clock::now() - began > std::chrono::seconds(1)) {
        figures.after_warm_up = soak::memory();
        warm = true;
      }
      if (Clock::now() > next_progress) {
        std::printf("soak: %.0f s, %llu blocks, RSS %ld KiB\n",
                    std::chrono::duration<double>(Clock::now() - began).count(),
                    static_cast<unsigned long long>(soak::hostCounts().blocks),
                    soak::memory().rss_kib);
        std::fflush(stdout);
        next_progress += std::chrono::seconds(60);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!warm) figures.after_warm_up = soak::memory();
    figures.stream_seconds = std::chrono::duration<double>(Clock::now() - began).count();
    g_phase = "StopHW after the stream";
    figures.stops.timedStop();
  }
  CloseHW();
  figures.after_stream = soak::memory();

  // Open, start, first block, stop, close.
  for (long c = 0; c < options.cycles; ++c) {
    g_phase = "OpenHW of a cycle";
    if (!OpenHW()) {
      ++figures.failed_starts;
      continue;
    }
    if (start("a cycle's stream") && !waitForBlocks(1)) {
      std::fprintf(stderr, "soak: cycle %ld got no block in 5 s\n", c);
      ++figures.failed_starts;
    }
    g_phase = "StopHW of a cycle";
    figures.stops.timedStop();
    g_phase = "CloseHW of a cycle";
    CloseHW();
    ++figures.cycles;
    ++g_progress;
  }
  figures.at_end = soak::memory();

  // Unplugged 20 ms into every handle's stream. Back at once, the few
  // resumes are spent within 100 ms and the loss is told; StartHW then
  // reopens the dongle. Away for 1.2 s (every tenth cycle), StartHW is
  // refused with the open error until it is back.
  for (long u = 0; u < options.unplugs; ++u) {
    if (u == 10) figures.before_unplugs = soak::memory();
    const bool away = u % 10 == 9;
    config.faults.unplug_after_ms = 20;
    config.faults.unplug_for_ms = away ? 1200 : 0;
    g_phase = "configuring an unplug";
    if (!brastovina::sim::Registry::instance().configure(config)) usage("a dongle is still open");
    g_phase = "OpenHW of an unplug";
    if (!OpenHW()) {
      ++figures.failed_starts;
      continue;
    }
    const uint64_t told = soak::hostCounts().stop_requests;
    if (start("a stream to unplug") &&
        !soak::waitUntil([&] { return soak::hostCounts().stop_requests > told; },
                         kFirstBlockTimeout)) {
      ++figures.untold_losses;
    }
    figures.longest_silence_ms =
        std::max(figures.longest_silence_ms, soak::silenceBeforeStopRequestMs());
    g_phase = "StopHW after a loss";
    figures.stops.timedStop();
    if (away) {
      if (StartHW64(kBaseFrequencyHz) < 0) ++figures.refused_while_away;
      StopHW();
      core::headless::clearMessageBoxes();
      std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    }
    // The reopened handle is pulled again 20 ms after its first read, which
    // a loaded machine may reach before any block: the start has worked once
    // the loop runs on the new handle.
    const uint64_t loops = soak::driverCounts().loops;
    if (start("a start after a loss") &&
        !soak::waitUntil([&] { return soak::driverCounts().loops > loops; }, kFirstBlockTimeout)) {
      ++figures.failed_starts;
    }
    g_phase = "StopHW after a recovery";
    figures.stops.timedStop();
    CloseHW();
    ++figures.unplugs;
    ++g_progress;
  }
  figures.after_unplugs = soak::memory();
  g_done = true;
  guard.join();

  const soak::DriverCounts driver = soak::driverCounts();
  const soak::HostCounts host = soak::hostCounts();
  const uint64_t lost = driver.whole_blocks > host.blocks ? driver.whole_blocks - host.blocks : 0;
  const long away_cycles = options.unplugs / 10;
  const bool ok = lost == 0 && host.blocks == driver.whole_blocks && host.missing == 0 &&
                  host.repeated_or_reordered == 0 && host.wrong_size == 0 &&
                  figures.failed_starts == 0 && figures.untold_losses == 0 &&
                  soak::repeatedStopRequests() == 0 && figures.refused_while_away == away_cycles;

  std::string text;
  const auto line = [&](const std::string& key, const std::string& value) {
    text += key + ": " + value + "\n";
  };
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.1f s, %ld control passes", figures.stream_seconds,
                figures.control_passes);
  line("streamed", buffer);
  line("cycles", std::to_string(figures.cycles) + " open/start/stop/close");
  line("blocks produced", std::to_string(driver.whole_blocks) + " whole, " +
                              std::to_string(driver.other_deliveries) + " short or long");
  line("blocks received", std::to_string(host.blocks));
  line("blocks lost", std::to_string(lost + host.missing));
  line("blocks repeated or out of order", std::to_string(host.repeated_or_reordered));
  line("blocks of a wrong size", std::to_string(host.wrong_size));
  line("short transfers skipped", std::to_string(host.expected_gaps));
  line("failed starts", std::to_string(figures.failed_starts));
  std::snprintf(buffer, sizeof buffer, "%.2f ms longest, %.3f ms mean over %ld",
                figures.stops.longest_ms,
                figures.stops.count ? figures.stops.total_ms / figures.stops.count : 0.0,
                figures.stops.count);
  line("StopHW", buffer);
  std::snprintf(buffer, sizeof buffer, "RSS %ld KiB, peak %ld KiB", figures.after_warm_up.rss_kib,
                figures.after_warm_up.peak_kib);
  line("memory after 1 s", buffer);
  std::snprintf(buffer, sizeof buffer, "RSS %ld KiB, peak %ld KiB", figures.after_stream.rss_kib,
                figures.after_stream.peak_kib);
  line("memory after the stream", buffer);
  std::snprintf(buffer, sizeof buffer, "RSS %ld KiB, peak %ld KiB", figures.at_end.rss_kib,
                figures.at_end.peak_kib);
  line("memory at the end", buffer);
  line("unplugs", std::to_string(figures.unplugs) + " (" + std::to_string(away_cycles) +
                      " away for 1.2 s, StartHW refused meanwhile in " +
                      std::to_string(figures.refused_while_away) + ")");
  line("stop requests (108)",
       std::to_string(host.stop_requests) + ", " + std::to_string(soak::repeatedStopRequests()) +
           " twice in a stream, " + std::to_string(figures.untold_losses) + " losses untold");
  line("longest silence before a 108", std::to_string(figures.longest_silence_ms) + " ms");
  std::snprintf(buffer, sizeof buffer, "RSS %ld KiB after 10, %ld KiB after %ld, peak %ld KiB",
                figures.before_unplugs.rss_kib, figures.after_unplugs.rss_kib, figures.unplugs,
                figures.after_unplugs.peak_kib);
  line("memory over the unplugs", buffer);
  line("result", ok ? "ok" : "FAILED");
  std::fputs(text.c_str(), stdout);
  if (!options.report.empty()) std::ofstream(options.report) << text;
  return ok ? 0 : 1;
}
