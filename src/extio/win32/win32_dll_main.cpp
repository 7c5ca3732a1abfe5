// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The module entry: records the module instance for the panel's template and
// does nothing else. No threads, windows, waits or locks here: the loader
// lock is held, and everything else belongs to InitHW and OpenHW.
#include <windows.h>

#include "core/win32/win32_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) core::win32::recordModuleInstance(instance);
  return TRUE;
}
