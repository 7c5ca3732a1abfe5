// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A host that loads and unloads the plug-in for a whole evening: every cycle
// is LoadLibrary, InitHW, SetCallback, OpenHW, StartHW, GetHWSR, ShowGUI, a
// short stream, HideGUI, StopHW, CloseHW, FreeLibrary, in the order a host
// that reloads on every stop calls them, on the fake driver built as
// rtlsdr.dll, which stays loaded so that only the plug-in counts. Every
// tenth cycle the dongle is lost mid-stream for good and the host answers
// the plug-in's stop request (108) with StopHW from inside that callback;
// the cycle after it stops from inside a data callback.
//
// After each cycle, with the module gone, it reads what the process holds:
// the TLS index a fresh TlsAlloc gets, the kernel handles (where wine keeps
// no count, the index a fresh one gets), the GDI objects (where wine keeps
// no count, from the process's handle table), the USER objects (where wine
// keeps no count, the windows), the threads and the commit charge. Those
// after the warm-up cycles are the baseline; what every later cycle holds
// may exceed it only by the limits below, which a leak of one handle, one
// TLS index, one GDI or USER object or one thread per cycle passes within a
// few cycles, while the heap's own growth and the handles the fake driver
// keeps stay well inside.
//
// Usage: brastovina_reload_cycles [cycles] [report every n cycles]
// Prints a row every n cycles; exits 0 when everything stayed flat.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "reload_cycles.h"

namespace {

using wine_harness::Plugin;

using reload::Figure;
using reload::StopFrom;

constexpr DWORD kPromptlyMs = 5000;
// The loss is told after the stall limit (about a second here).
constexpr DWORD kLossToldMs = 10000;

// What may come on top of the baseline at any later cycle.
constexpr long kTlsLimit = 2;
constexpr long kHandleLimit = 8;
constexpr long kGdiLimit = 4;
constexpr long kUserLimit = 4;
constexpr long kThreadLimit = 2;
// The fake driver keeps every handle it opened (about half a KiB a cycle),
// and the heap's growth comes in steps.
constexpr long kCommitLimitKib = 1024;
constexpr long kCommitPerCycleKib = 1;

long freshTlsIndex() {
  const DWORD index = TlsAlloc();
  if (index != TLS_OUT_OF_INDEXES) TlsFree(index);
  return index == TLS_OUT_OF_INDEXES ? -1 : static_cast<long>(index);
}

long handleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count != 0)
    return static_cast<long>(count);
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  const long index = static_cast<long>(reinterpret_cast<uintptr_t>(event) / 4);
  CloseHandle(event);
  return index;
}

// Wine keeps no GDI or USER counts (GetGuiResources answers 0). The GDI
// objects are then counted in the process's handle table, which the PEB
// points to as on Windows: one 24-byte entry per handle, its type byte at
// offset 14, zero for a free entry.
long gdiObjects() {
  const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (count != 0) return static_cast<long>(count);
#if defined(_WIN64)
  constexpr std::size_t kTableInPeb = 0xf8;
#else
  constexpr std::size_t kTableInPeb = 0x94;
#endif
  constexpr std::size_t kEntryBytes = 24;
  constexpr std::size_t kTypeAt = 14;
  constexpr std::size_t kEntries = 0x10000;
  using CurrentPeb = void*(WINAPI*)();
  static const auto current_peb = reinterpret_cast<CurrentPeb>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetCurrentPeb")));
  if (!current_peb) return -1;
  const auto* peb = static_cast<const unsigned char*>(current_peb());
  const auto* table = *reinterpret_cast<const unsigned char* const*>(peb + kTableInPeb);
  if (!table) return -1;
  long used = 0;
  for (std::size_t i = 0; i < kEntries; ++i) used += table[i * kEntryBytes + kTypeAt] != 0;
  return used;
}

BOOL CALLBACK countWindow(HWND window, LPARAM count) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return TRUE;
  ++*reinterpret_cast<long*>(count);
  EnumChildWindows(window, countWindow, count);
  return TRUE;
}

// The windows of this process, their children included.
long userObjects() {
  const DWORD count = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  if (count != 0) return static_cast<long>(count);
  long windows = 0;
  EnumWindows(countWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

long threadCount() {
  long count = 0;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

long commitKib() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                       sizeof counters);
  // Wine leaves PrivateUsage at 0; PagefileUsage is the same charge.
  return static_cast<long>(std::max(counters.PrivateUsage, counters.PagefileUsage) / 1024);
}

std::vector<Figure> measure() {
  return {{"tls_index", freshTlsIndex(), kTlsLimit},
          {"handles", handleCount(), kHandleLimit},
          {"gdi", gdiObjects(), kGdiLimit},
          {"user", userObjects(), kUserLimit},
          {"threads", threadCount(), kThreadLimit},
          {"commit_KiB", commitKib(), kCommitLimitKib, kCommitPerCycleKib}};
}

// ---- The host --------------------------------------------------------------

Plugin g_plugin;
reload::Host g_host;

void __cdecl hostCallback(int32_t count, int32_t status, float, void*) {
  g_host.onCallback(count, status, [] { g_plugin.api.StopHW(); });
}

// The panel lives on this thread, so its messages are pumped while waiting.
template <class Condition>
bool waitFor(Condition condition, DWORD limit_ms) {
  return testing_support::waitUntil(
      [&] {
        wine_harness::pumpMessages();
        return condition();
      },
      std::chrono::milliseconds(limit_ms));
}

void streamOn() {
  fake::clearScriptedResult("rtlsdr_open");
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = std::chrono::milliseconds(2);
  fake::setReadLoop(loop);
}

void loseTheDongle() {
  fake::scriptResult("rtlsdr_open", -1, fake::Repeat::kAlways);
  fake::ReadLoopScript unplugged;
  unplugged.end = fake::LoopEnd::kDeviceLost;
  fake::setReadLoop(unplugged);
}

// One cycle; an empty answer when everything went as a host expects.
std::string runCycle(int cycle) {
  const StopFrom stop_from = g_host.startCycle(cycle);
  fake::reset();
  streamOn();
  if (!g_plugin.load()) return "LoadLibrary failed";
  const wine_harness::EntryPoints& api = g_plugin.api;
  std::string fault;
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  if (!api.InitHW(name, model, &type)) return g_plugin.unload(), "InitHW failed";
  api.SetCallback(&hostCallback);
  if (!api.OpenHW()) return g_plugin.unload(), "OpenHW failed";
  if (api.StartHW(100000000) <= 0) fault = "StartHW failed";
  api.GetHWSR();
  api.GetHWSR();
  api.ShowGUI();
  if (fault.empty() &&
      !waitFor([] { return g_host.blocks >= reload::kBlocksPerCycle; }, kPromptlyMs))
    fault = "no blocks came";
  if (fault.empty() && stop_from == StopFrom::kLossCallback) {
    loseTheDongle();
    if (!waitFor([] { return g_host.stop_requests != 0; }, kLossToldMs))
      fault = "the loss was not told";
  }
  api.HideGUI();
  api.StopHW();
  api.CloseHW();
  wine_harness::pumpMessages();
  g_plugin.unload();
  if (fault.empty() && GetModuleHandleW(wine_harness::kPluginFile)) fault = "the module stayed";
  return fault;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;
  const int report_every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  if (cycles <= reload::kWarmUpCycles) {
    std::fprintf(stderr, "usage: %s [cycles > %d] [report every]\n", argv[0],
                 reload::kWarmUpCycles);
    return 2;
  }
  const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);
  wine_harness::startMessageBoxWatcher();
  // The driver stays loaded between the plug-in's loads, as beside a host.
  fake::reset();

  return reload::runCycles(
      cycles, report_every,
      [](int cycle) {
        std::string fault = runCycle(cycle);
        wine_harness::takeMessageBoxes();
        return fault;
      },
      measure);
}
