// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The native module loaded and unloaded as a host that reloads on every
// stop does it, with dlopen and dlclose: every cycle dlopen, InitHW,
// SetCallback, OpenHW, StartHW, GetHWSR, a short stream, StopHW, CloseHW,
// dlclose, on the simulated dongle (librtlsdr.so.0 from LD_LIBRARY_PATH,
// kept loaded between the cycles so that only the plug-in counts). The
// simulated dongle is pulled out 150 ms after the first read on a handle
// and is back at once (BRASTOVINA_SIM_UNPLUG_AFTER_MS): a short cycle
// mostly stops before that (one that does not sees a resume), while every
// tenth cycle streams on through the plug-in's resumes until it gives the
// dongle up, three resumes within its window later, and asks the host to
// stop (108), which it does from inside that callback. Any pace below a
// reopen every half second gets there. The cycle after it stops from
// inside a data callback.
//
// After each cycle it reads the resident set, the threads and the open
// descriptors; those after the warm-up cycles are the baseline, and every
// later cycle may exceed it only by the limits below. A thread or a
// descriptor left per cycle fails within a few cycles; glibc's heap, which
// keeps what it has grown to, stays inside the resident-set limit.
//
// Usage: brastovina_native_reload plugin.so [cycles] [report every n cycles]
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "reload_cycles.h"
#include "wait_until.h"

namespace {

using reload::Figure;
using reload::StopFrom;

using testing_support::kPromptly;
constexpr auto kLossTold = std::chrono::seconds(10);

constexpr long kThreadLimit = 1;
constexpr long kDescriptorLimit = 2;
constexpr long kRssLimitKib = 2048;
constexpr long kRssPerCycleKib = 2;

long entries(const char* folder) {
  DIR* dir = opendir(folder);
  if (!dir) return -1;
  long count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count - (std::string(folder) == "/proc/self/fd" ? 1 : 0);  // opendir's own
}

long rssKib() {
  long pages = 0;
  long resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::vector<Figure> measure() {
  return {{"threads", entries("/proc/self/task"), kThreadLimit},
          {"descriptors", entries("/proc/self/fd"), kDescriptorLimit},
          {"rss_KiB", rssKib(), kRssLimitKib, kRssPerCycleKib}};
}

// ---- The host --------------------------------------------------------------

using Callback = void (*)(int, int, float, void*);
struct Api {
  bool (*InitHW)(char*, char*, int*);
  bool (*OpenHW)();
  void (*CloseHW)();
  void (*SetCallback)(Callback);
  int (*StartHW)(long);
  void (*StopHW)();
  long (*GetHWSR)();
};

Api g_api;
reload::Host g_host;

void hostCallback(int count, int status, float, void*) {
  g_host.onCallback(count, status, [] { g_api.StopHW(); });
}

template <class Entry>
void resolve(void* module, const char* name, Entry& entry) {
  entry = reinterpret_cast<Entry>(dlsym(module, name));
}

// One cycle; an empty answer when everything went as a host expects.
std::string runCycle(const char* plugin, int cycle) {
  const StopFrom stop_from = g_host.startCycle(cycle);
  void* module = dlopen(plugin, RTLD_NOW | RTLD_LOCAL);
  if (!module) return std::string("dlopen failed: ") + dlerror();
  resolve(module, "InitHW", g_api.InitHW);
  resolve(module, "OpenHW", g_api.OpenHW);
  resolve(module, "CloseHW", g_api.CloseHW);
  resolve(module, "SetCallback", g_api.SetCallback);
  resolve(module, "StartHW", g_api.StartHW);
  resolve(module, "StopHW", g_api.StopHW);
  resolve(module, "GetHWSR", g_api.GetHWSR);
  std::string fault;
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  if (!g_api.InitHW(name, model, &type)) {
    fault = "InitHW failed";
  } else {
    g_api.SetCallback(&hostCallback);
    if (!g_api.OpenHW()) {
      fault = "OpenHW failed";
    } else {
      if (g_api.StartHW(100000000) <= 0) fault = "StartHW failed";
      g_api.GetHWSR();
      g_api.GetHWSR();
      if (fault.empty() && !testing_support::waitUntil(
                               [] { return g_host.blocks >= reload::kBlocksPerCycle; }, kPromptly))
        fault = "no blocks came";
      if (fault.empty() && stop_from == StopFrom::kLossCallback &&
          !testing_support::waitUntil([] { return g_host.stop_requests != 0; }, kLossTold))
        fault = "the loss was not told";
      g_api.StopHW();
      g_api.CloseHW();
    }
  }
  dlclose(module);
  if (fault.empty() && dlopen(plugin, RTLD_NOW | RTLD_NOLOAD)) fault = "the module stayed";
  return fault;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 100;
  const int report_every = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
  if (argc < 2 || cycles <= reload::kWarmUpCycles) {
    std::fprintf(stderr, "usage: %s plugin.so [cycles > %d] [report every]\n", argv[0],
                 reload::kWarmUpCycles);
    return 2;
  }
  // The driver stays loaded between the plug-in's loads, as beside a host.
  if (!dlopen("librtlsdr.so.0", RTLD_NOW | RTLD_GLOBAL)) {
    std::fprintf(stderr, "no driver library: %s\n", dlerror());
    return 2;
  }
  return reload::runCycles(
      cycles, report_every, [&](int cycle) { return runCycle(argv[1], cycle); }, measure);
}
