// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The wine suite's stand-in host: what every scenario needs to load the
// plug-in the way a host does, see what the host would see, and work the
// real panel the way a user would.
//
//  - Plugin: LoadLibrary of ExtIO_Brastovinaradio.dll (beside the test
//    program, with the fake rtlsdr.dll), the entry points through
//    GetProcAddress with the host's own declarations, FreeLibrary.
//  - HostLog: the registered callback; records notifications and blocks.
//  - PanelWindow: finds the plug-in's dialog and reads its controls with
//    Win32 messages; acts on them with the messages a user's clicks and
//    keys produce.
//  - Message boxes: a watcher thread finds every box of ours, records it and
//    presses OK, so no scenario can hang on one.
//  - WineTest: the fixture; a freshly loaded plug-in and a reset fake driver
//    for every scenario, and a check that nothing unexpected was shown.
//
// Scenarios only call the entry points, the fake driver's controls and
// this; they never reach into the plug-in's code.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "message_boxes.h"
#include "wait_until.h"

namespace wine_harness {

// The host's declarations of the interface: entry points __stdcall on
// 32-bit Windows, the callback __cdecl everywhere.
#if defined(__i386__)
#define HOST_EXTIO_API __stdcall
#else
#define HOST_EXTIO_API
#endif
using HostCallback = void(__cdecl*)(int32_t count, int32_t status, float iq_offset, void* data);

// Every entry point: result, name, arguments.
#define WINE_HARNESS_ENTRY_POINTS(X)                            \
  X(bool, InitHW, (char* name, char* model, int* type))         \
  X(bool, OpenHW, ())                                           \
  X(void, CloseHW, ())                                          \
  X(int, GetStatus, ())                                         \
  X(void, SetCallback, (HostCallback callback))                 \
  X(void, ExtIoSDRInfo, (int info, int value, void* ptr))       \
  X(void, ShowGUI, ())                                          \
  X(void, HideGUI, ())                                          \
  X(void, SwitchGUI, ())                                        \
  X(int, SetHWLO, (long freq_hz))                               \
  X(int64_t, SetHWLO64, (int64_t freq_hz))                      \
  X(long, GetHWLO, ())                                          \
  X(int64_t, GetHWLO64, ())                                     \
  X(long, GetHWSR, ())                                          \
  X(int, ExtIoGetSrates, (int index, double* rate_hz))          \
  X(int, ExtIoGetActualSrateIdx, ())                            \
  X(int, ExtIoSetSrate, (int index))                            \
  X(int, ExtIoGetSetting, (int index, char* name, char* value)) \
  X(void, ExtIoSetSetting, (int index, const char* value))      \
  X(int, StartHW, (long freq_hz))                               \
  X(int, StartHW64, (int64_t freq_hz))                          \
  X(void, StopHW, ())                                           \
  X(int, GetAttenuators, (int index, float* attenuation_db))    \
  X(int, GetActualAttIdx, ())                                   \
  X(int, SetAttenuator, (int index))                            \
  X(int, ExtIoGetMGCs, (int index, float* gain_db))             \
  X(int, ExtIoGetActualMgcIdx, ())                              \
  X(int, ExtIoSetMGC, (int index))

struct EntryPoints {
#define WINE_HARNESS_MEMBER(result, name, arguments) \
  result(HOST_EXTIO_API* name) arguments = nullptr;
  WINE_HARNESS_ENTRY_POINTS(WINE_HARNESS_MEMBER)
#undef WINE_HARNESS_MEMBER
};

using testing_support::kPromptly;
using testing_support::waitUntil;

inline constexpr wchar_t kPluginFile[] = L"ExtIO_Brastovinaradio.dll";
inline constexpr char kProductName[] = "Brastovinaradio";

class Plugin {
 public:
  // Loads the DLL from the test program's folder and resolves every entry
  // point it exports (those it lacks stay null). False when it does not load.
  bool load();
  void unload();
  bool loaded() const { return module_ != nullptr; }
  HMODULE module() const { return module_; }

  EntryPoints api;

 private:
  HMODULE module_ = nullptr;
};

// The callback hosts register, and what came through it. Notifications come
// on the host's thread, blocks on the plug-in's worker.
struct Block {
  int32_t count = 0;
  DWORD thread_id = 0;
};

class HostLog {
 public:
  static void __cdecl callback(int32_t count, int32_t status, float iq_offset, void* data);
  static void clear();
  static std::vector<int32_t> notifications();
  static std::vector<Block> blocks();
  // Waits up to timeout_ms for at least `count` blocks; false on timeout.
  static bool waitForBlocks(std::size_t count, int timeout_ms);
};

// Started once per process by the test program; runs until it ends.
void startMessageBoxWatcher();
// The boxes seen and dismissed since the last call, in order.
std::vector<MessageBoxSeen> takeMessageBoxes();

// The plug-in's panel, read and worked through its window.
class PanelWindow {
 public:
  // The panel among the windows of the calling thread, if there is one.
  static PanelWindow find();

  explicit operator bool() const { return dialog_ != nullptr; }
  HWND hwnd() const { return dialog_; }
  HWND control(int id) const { return GetDlgItem(dialog_, id); }

  std::vector<std::string> items(int id) const;
  int selectedRow(int id) const;
  std::string text(int id) const;
  bool isChecked(int id) const;
  bool isEnabled(int id) const;
  bool isVisible() const;
  bool isForeground() const;
  int sliderPos(int id) const;
  int sliderMin(int id) const;
  int sliderMax(int id) const;

  // What a user does; each sends what the real click or key sends. Like a
  // user, they cannot work a control that does not exist or is disabled:
  // they then do nothing and answer false.
  bool selectRow(int id, int row);  // a click on a row of a drop-down list
  bool click(int id);               // a click on a check box
  // Replaces the text of the edit IDC_CORRECTION_EDIT or of the editable
  // list IDC_SAMPLE_RATE_LIST by typing it: the old text selected, then one WM_CHAR per character.
  bool type(int id, const std::string& text);
  bool pressKey(HWND target, UINT virtual_key);  // key down and up
  void pressCloseBox();

 private:
  explicit PanelWindow(HWND dialog) : dialog_(dialog) {}
  LRESULT send(int id, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;

  HWND dialog_ = nullptr;
};

// The host's own main window, which has the foreground while the user works
// in the host.
class HostWindow {
 public:
  HostWindow();
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND hwnd() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// Every top-level window of this process with our caption (the panel and
// message boxes alike).
std::vector<HWND> windowsOfOurs();

// Dispatches what is queued for this thread's windows, as a host's message
// loop does between calls.
void pumpMessages();

class WineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // InitHW then OpenHW, both expected to succeed; the panel they made.
  PanelWindow initAndOpen();
  bool openHW();  // OpenHW, remembering to close in TearDown
  // Feeds a stored setting as a host does before InitHW.
  void storeSetting(int index, const std::string& value);

  // Boxes shown since the last call; TearDown fails on any left unread.
  std::vector<std::string> messageBoxTexts();

  Plugin plugin_;
  const EntryPoints& api() const { return plugin_.api; }

 private:
  bool opened_ = false;
};

}  // namespace wine_harness

// For scenarios on entry points that are still being written: skipped, with
// the reason, until the plug-in exports them.
#define SKIP_UNLESS_EXPORTED(name) \
  if (!api().name) GTEST_SKIP() << #name " is not exported by this build"
