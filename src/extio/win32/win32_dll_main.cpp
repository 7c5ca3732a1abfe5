// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The module entry: records the module instance for the panel's template at
// the attach, and at the detach of a FreeLibrary gives back what the module
// keeps for its whole life: the lock indicator's two brushes (DeleteObject),
// the C++ runtime's emergency exception buffer (one free), which the
// runtime linked into the module allocates at the load and never frees
// itself, and the TLS indices of its threads runtime (TlsFree). No threads, windows, waits or locks
// of ours here: the loader lock is held, and everything else belongs to InitHW, OpenHW and CloseHW,
// which a host has called before it frees the module. At the end of the process (a non-null
// `reserved`) the system takes everything back anyway.
#include <windows.h>

#include "core/win32/win32_module.h"
#include "extio/win32/win32_threads_runtime.h"
#include "panel/win32/win32_panel_dialog.h"

// libstdc++'s own, for leak checkers; it declares it in no header.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) core::win32::recordModuleInstance(instance);
  if (reason == DLL_PROCESS_DETACH && !reserved) {
    panel::win32::deleteLockBrushes();
    __gnu_cxx::__freeres();
    extio::win32::releaseThreadsRuntime();
  }
  return TRUE;
}
