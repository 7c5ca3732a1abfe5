// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Hosts unload and reload plug-ins, some after every receive session. Three
// times over: load the DLL, InitHW, OpenHW, stream, StopHW, CloseHW, free
// it. Every cycle must give the same answers, and once CloseHW has run no
// thread started in the plug-in and no window of it may be left; once it is
// freed the module must be gone and the process back to its own threads.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fake_rtlsdr.h"
#include "harness.h"
#include "panel_resource.h"

namespace wine_harness {
namespace {

constexpr int kCycles = 3;
constexpr int kBlockWaitMs = 5000;

std::vector<DWORD> threadsOfThisProcess() {
  std::vector<DWORD> threads;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) threads.push_back(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  std::sort(threads.begin(), threads.end());
  return threads;
}

// Where a thread was started (null when it cannot be asked).
void* startAddress(DWORD id) {
  using QueryThread = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  constexpr int kStartAddressClass = 9;  // ThreadQuerySetWin32StartAddress
  static const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  void* start = nullptr;
  const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
  if (!thread) return nullptr;
  if (!query || query(thread, kStartAddressClass, &start, sizeof start, nullptr) != 0)
    start = nullptr;
  CloseHandle(thread);
  return start;
}

// The threads that are not the program's own. An ended thread may take a
// moment to leave the process's list, so they get up to a second to go.
std::vector<DWORD> strayThreads(const std::vector<DWORD>& own) {
  std::vector<DWORD> strays;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::vector<DWORD> now = threadsOfThisProcess();
    strays.clear();
    std::set_difference(now.begin(), now.end(), own.begin(), own.end(), std::back_inserter(strays));
    if (strays.empty()) break;
    Sleep(10);
  }
  return strays;
}

std::string describe(const std::vector<DWORD>& threads) {
  std::string text;
  for (DWORD id : threads) {
    void* start = startAddress(id);
    HMODULE module = nullptr;
    wchar_t file[MAX_PATH] = L"unknown module";
    if (start && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                        GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                    static_cast<LPCWSTR>(start), &module)) {
      GetModuleFileNameW(module, file, MAX_PATH);
    }
    text += " thread " + std::to_string(id) + " started in " + narrow(file) + ";";
  }
  return text;
}

// Threads whose start address lies inside the module's image.
int threadsStartedIn(HMODULE module) {
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(module) +
                                                             dos->e_lfanew);
  const auto begin = reinterpret_cast<uintptr_t>(module);
  const uintptr_t end = begin + nt->OptionalHeader.SizeOfImage;
  int found = 0;
  for (DWORD id : threadsOfThisProcess()) {
    const auto address = reinterpret_cast<uintptr_t>(startAddress(id));
    if (address >= begin && address < end) ++found;
  }
  return found;
}

// What the host saw in one cycle; every cycle must see the same.
struct CycleResult {
  bool init = false;
  std::string name, model;
  int type = 0;
  bool open = false;
  bool panel_hidden = false;
  int pairs_per_block = 0;
  bool blocks_came = false;
  int32_t block_bytes = 0;
  bool blocks_on_worker = false;
  int threads_while_streaming = 0;
  bool blocks_stopped = false;
  std::vector<int32_t> notifications;

  bool operator==(const CycleResult& other) const {
    return std::tie(init, name, model, type, open, panel_hidden, pairs_per_block, blocks_came,
                    block_bytes, blocks_on_worker, threads_while_streaming, blocks_stopped,
                    notifications) ==
           std::tie(other.init, other.name, other.model, other.type, other.open, other.panel_hidden,
                    other.pairs_per_block, other.blocks_came, other.block_bytes,
                    other.blocks_on_worker, other.threads_while_streaming, other.blocks_stopped,
                    other.notifications);
  }
};

void PrintTo(const CycleResult& r, std::ostream* out) {
  *out << "{init " << r.init << ", " << r.name << "/" << r.model << " type " << r.type << ", open "
       << r.open << ", hidden " << r.panel_hidden << ", pairs " << r.pairs_per_block << ", blocks "
       << r.blocks_came << " of " << r.block_bytes << " on worker " << r.blocks_on_worker
       << ", worker threads " << r.threads_while_streaming << ", stopped " << r.blocks_stopped
       << ", notifications " << r.notifications.size() << "}";
}

using ReloadTest = WineTest;

TEST_F(ReloadTest, ThreeLoadRunFreeCyclesAnswerAlikeAndLeaveNothing) {
  plugin_.unload();
  fake::ReadLoopScript loop;
  loop.end = fake::LoopEnd::kContinuous;
  loop.continuous_pause = std::chrono::milliseconds(2);
  fake::setReadLoop(loop);
  const std::vector<DWORD> own_threads = threadsOfThisProcess();

  std::vector<CycleResult> results;
  for (int cycle = 1; cycle <= kCycles; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    HostLog::clear();
    ASSERT_TRUE(plugin_.load());
    const HMODULE module = plugin_.module();
    api().SetCallback(&HostLog::callback);

    CycleResult r;
    char name[16] = {};
    char model[16] = {};
    r.init = api().InitHW(name, model, &r.type);
    r.name = name;
    r.model = model;
    r.open = api().OpenHW();
    const PanelWindow panel = PanelWindow::find();
    r.panel_hidden = panel && !panel.isVisible();

    r.pairs_per_block = api().StartHW(100000000);
    r.blocks_came = HostLog::waitForBlocks(3, kBlockWaitMs);
    r.threads_while_streaming = threadsStartedIn(module);
    const std::vector<Block> blocks = HostLog::blocks();
    if (!blocks.empty()) r.block_bytes = blocks.front().count;
    r.blocks_on_worker = std::all_of(blocks.begin(), blocks.end(), [](const Block& b) {
      return b.thread_id != GetCurrentThreadId();
    });
    api().StopHW();
    const std::size_t after_stop = HostLog::blocks().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r.blocks_stopped = HostLog::blocks().size() == after_stop;
    api().CloseHW();
    pumpMessages();
    r.notifications = HostLog::notifications();

    // Before FreeLibrary, while a leftover thread would still show where
    // it was started.
    const std::vector<DWORD> strays = strayThreads(own_threads);
    EXPECT_TRUE(strays.empty()) << "left after CloseHW:" << describe(strays);
    EXPECT_TRUE(windowsOfOurs().empty()) << "a window of the plug-in outlived CloseHW";
    EXPECT_EQ(fake::openHandles(), 0u);
    plugin_.unload();
    EXPECT_EQ(GetModuleHandleW(kPluginFile), nullptr) << "FreeLibrary left the module loaded";
    EXPECT_EQ(threadsOfThisProcess(), own_threads);
    results.push_back(r);
  }

  // Two threads while streaming: the worker and the watchdog that looks for
  // a stalled stream.
  const CycleResult expected{
      true, "Brastovinaradio", "USB", 3, true, true, 32768, true, 65536, true, 2, true, {}};
  for (const CycleResult& r : results) EXPECT_EQ(r, expected);
  // The DLL is loaded again for the fixture's own end.
  ASSERT_TRUE(plugin_.load());
}

}  // namespace
}  // namespace wine_harness
