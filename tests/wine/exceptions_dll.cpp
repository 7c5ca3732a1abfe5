// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// A module that throws and catches C++ exceptions on whatever thread calls
// it, linked with the plug-in's own threads calls for the C++ runtime
// (src/extio/win32/win32_threads_runtime.cpp) as the plug-in is: every
// throw goes through the unwinder, the per-thread exception globals and
// the emergency buffer's lock. The plug-in itself throws only when memory
// runs out, so this is where those calls are worked hard.
#include <windows.h>

#include <stdexcept>
#include <string>

#include "extio/win32/win32_threads_runtime.h"

// The number thrown, read back from the caught exception, plus one.
extern "C" __declspec(dllexport) int throwAndCatch(int number) {
  try {
    throw std::runtime_error(std::to_string(number));
  } catch (const std::exception& caught) {
    return std::stoi(caught.what()) + 1;
  }
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && !reserved) extio::win32::releaseThreadsRuntime();
  return TRUE;
}
