// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Loads and unloads exceptions_dll.dll again and again; in every cycle five
// threads (this one among them) throw and catch through it at once. Every
// answer must be right, and the TLS index and handles the process holds
// stay flat after the warm-up, as in reload_cycles.
//
// Usage: brastovina_exceptions_reload [cycles]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reload_cycles.h"

namespace {

using ThrowAndCatch = int (*)(int);
constexpr int kThreads = 4;
constexpr int kThrowsPerThread = 500;

DWORD WINAPI throwMany(LPVOID entry) {
  const auto throw_and_catch = reinterpret_cast<ThrowAndCatch>(entry);
  DWORD wrong = 0;
  for (int i = 0; i < kThrowsPerThread; ++i) wrong += throw_and_catch(i) != i + 1;
  return wrong;
}

std::string runCycle(int) {
  const HMODULE module = LoadLibraryW(L"exceptions_dll.dll");
  if (!module) return "LoadLibrary failed";
  auto* entry = reinterpret_cast<void*>(GetProcAddress(module, "throwAndCatch"));
  HANDLE threads[kThreads] = {};
  for (HANDLE& thread : threads) thread = CreateThread(nullptr, 0, throwMany, entry, 0, nullptr);
  DWORD wrong = throwMany(entry);
  for (HANDLE thread : threads) {
    DWORD thread_wrong = 0;
    WaitForSingleObject(thread, INFINITE);
    GetExitCodeThread(thread, &thread_wrong);
    wrong += thread_wrong;
    CloseHandle(thread);
  }
  FreeLibrary(module);
  return wrong == 0 ? "" : std::to_string(wrong) + " wrong answers";
}

long freshTlsIndex() {
  const DWORD index = TlsAlloc();
  TlsFree(index);
  return static_cast<long>(index);
}

long freshHandleIndex() {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(event);
  return static_cast<long>(reinterpret_cast<uintptr_t>(event) / 4);
}

std::vector<reload::Figure> measure() {
  return {{"tls_index", freshTlsIndex(), 2}, {"handles", freshHandleIndex(), 8}};
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 40;
  return reload::runCycles(cycles, 10, runCycle, measure);
}
