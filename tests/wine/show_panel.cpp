// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Shows the real panel for a screenshot: a host's set-up (common controls,
// LoadLibrary, callback, stored settings, InitHW, OpenHW, ShowGUI) on the
// fake driver with one R820T dongle, then pumps messages until told to stop.
// Writes the panel's window rectangle ("left top width height", in the
// desktop's pixels) to the file named by its first argument once the panel
// is painted, and ends when a file named by the second argument appears (or
// after a minute). Not a test: scripts/screenshot-panel.sh drives it.
#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <cstdio>

#include "fake_rtlsdr.h"

namespace {

using Callback = void(__cdecl*)(int32_t, int32_t, float, void*);
#if defined(__i386__)
#define HOST_EXTIO_API __stdcall
#else
#define HOST_EXTIO_API
#endif

template <typename Function>
Function entry(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void __cdecl ignore(int32_t, int32_t, float, void*) {}

void pumpFor(DWORD milliseconds) {
  const DWORD until = GetTickCount() + milliseconds;
  MSG message;
  while (static_cast<LONG>(until - GetTickCount()) > 0) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: show_panel GEOMETRY_FILE STOP_FILE\n");
    return 2;
  }
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX),
                                     ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&classes);
  fake::reset();
  fake::setTuner(RTLSDR_TUNER_R820T);

  const HMODULE plugin = LoadLibraryW(L"ExtIO_Brastovinaradio.dll");
  if (!plugin) {
    std::fprintf(stderr, "ExtIO_Brastovinaradio.dll did not load (error %lu)\n", GetLastError());
    return 1;
  }
  const auto set_setting =
      entry<void(HOST_EXTIO_API*)(int, const char*)>(plugin, "ExtIoSetSetting");
  const auto set_callback = entry<void(HOST_EXTIO_API*)(Callback)>(plugin, "SetCallback");
  const auto init = entry<bool(HOST_EXTIO_API*)(char*, char*, int*)>(plugin, "InitHW");
  const auto open = entry<bool(HOST_EXTIO_API*)()>(plugin, "OpenHW");
  const auto show = entry<void(HOST_EXTIO_API*)()>(plugin, "ShowGUI");
  const auto tune = entry<int64_t(HOST_EXTIO_API*)(int64_t)>(plugin, "SetHWLO64");
  const auto close = entry<void(HOST_EXTIO_API*)()>(plugin, "CloseHW");
  if (!set_setting || !set_callback || !init || !open || !show || !tune || !close) {
    std::fprintf(stderr, "an entry point is missing\n");
    return 1;
  }
  set_setting(1, "0");    // tuner AGC off: the gain slider shows its step
  set_setting(4, "297");  // 29.7 dB
  set_callback(ignore);
  char name[16] = {};
  char model[16] = {};
  int type = 0;
  if (!init(name, model, &type) || !open()) return 1;
  tune(100000000);
  show();
  pumpFor(500);

  HWND panel = GetForegroundWindow();
  RECT rect{};
  GetWindowRect(panel, &rect);
  if (FILE* geometry = _wfopen(argv[1], L"w")) {
    std::fprintf(geometry, "%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top);
    std::fclose(geometry);
  }
  for (int i = 0; i < 600 && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i)
    pumpFor(100);
  close();
  FreeLibrary(plugin);
  return 0;
}
