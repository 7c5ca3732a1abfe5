// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Finding, reading and dismissing message boxes; see message_boxes.h.
#include "message_boxes.h"

#include <algorithm>
#include <iterator>

#include "panel_resource.h"
#include "wait_until.h"

namespace wine_harness {

namespace {

// Control ids of the system's message box: its text and its icon.
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kMessageBoxIconId = 0x0440;
constexpr UINT kCrossThreadTimeoutMs = 2000;
// A box is visible before it is brought to the front.
constexpr ULONGLONG kForegroundWaitMs = 5000;

// The system gives this class to message boxes and to other dialogs alike, the plug-in's panel
// among them, so a caller that wants boxes must rule out isPanel as well.
bool isDialog(HWND window) { return className(window) == L"#32770"; }

struct ProcessWindows {
  DWORD process_id;
  std::vector<HWND> windows;
};

// EnumWindows passes the ProcessWindows through LPARAM, so it must outlive the enumeration.
// Returning TRUE for foreign windows too keeps the enumeration going to the end.
BOOL CALLBACK collectOfProcess(HWND window, LPARAM found) {
  auto& wanted = *reinterpret_cast<ProcessWindows*>(found);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == wanted.process_id) wanted.windows.push_back(window);
  return TRUE;
}

// The box belongs to another thread (the one blocked in MessageBox), maybe
// of another process, so every read is a message, bounded in time.
std::wstring textOf(HWND control) {
  // Zeroed first, so a read that fails or times out gives an empty string. Longer texts are cut at
  // 511 characters.
  wchar_t text[512] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(control, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text),
                      SMTO_BLOCK, kCrossThreadTimeoutMs, &copied);
  return text;
}

// Has to run before the box is told to close, because every value is read from the live window.
MessageBoxSeen inspect(HWND box) {
  MessageBoxSeen seen;
  seen.caption = narrow(textOf(box));
  seen.text = narrow(textOf(GetDlgItem(box, kMessageBoxTextId)));
  seen.has_owner = GetWindow(box, GW_OWNER) != nullptr;
  int visible_buttons = 0;
  // Buttons are counted by visibility, not mere existence. A box showing OK and Cancel counts 2,
  // so only_ok_button stays false.
  for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDTRYAGAIN, IDCONTINUE}) {
    const HWND button = GetDlgItem(box, id);
    if (button && IsWindowVisible(button)) ++visible_buttons;
  }
  const HWND ok = GetDlgItem(box, IDOK);
  seen.only_ok_button = visible_buttons == 1 && ok && IsWindowVisible(ok);
  seen.topmost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  // Holds the watcher for up to 5 seconds while the box stays open; false means the box never came
  // to the front in that time.
  seen.foreground = testing_support::waitUntil([&] { return GetForegroundWindow() == box; },
                                               std::chrono::milliseconds(kForegroundWaitMs));
  // An icon handle means something only in the process that loaded it.
  DWORD process = 0;
  GetWindowThreadProcessId(box, &process);
  if (process != GetCurrentProcessId()) return seen;
  DWORD_PTR icon = 0;
  SendMessageTimeoutW(GetDlgItem(box, kMessageBoxIconId), STM_GETICON, 0, 0, SMTO_BLOCK,
                      kCrossThreadTimeoutMs, &icon);
  // System icons are shared, so loading IDI_ERROR again gives the same handle and comparing
  // handles is enough.
  seen.error_icon = icon != 0 && reinterpret_cast<HICON>(icon) == LoadIconW(nullptr, IDI_ERROR);
  return seen;
}

}  // namespace

std::vector<HWND> topLevelWindows(DWORD process_id) {
  ProcessWindows found{process_id, {}};
  EnumWindows(collectOfProcess, reinterpret_cast<LPARAM>(&found));
  return found.windows;
}

// Expects the full current window list on every call: a handle absent from it counts as closed and
// is forgotten.
std::vector<MessageBoxSeen> MessageBoxDismisser::dismissNew(const std::vector<HWND>& windows) {
  std::vector<MessageBoxSeen> seen;
  for (HWND window : windows) {
    // Visible only once its text and buttons are in place.
    if (isPanel(window) || !isDialog(window) || !IsWindowVisible(window) ||
        dismissed_.count(window))
      continue;
    seen.push_back(inspect(window));
    dismissed_.insert(window);
    // Posted, not sent, so the watcher does not wait for the box to close. This is the command a
    // click on OK raises.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
  }
  // Windows may reuse a handle value, so a closed box must leave the set or a later box with the
  // same handle would be skipped. Both branches yield the next iterator, which keeps the loop
  // valid across an erase.
  for (auto it = dismissed_.begin(); it != dismissed_.end();) {
    it = std::find(windows.begin(), windows.end(), *it) == windows.end() ? dismissed_.erase(it)
                                                                         : std::next(it);
  }
  return seen;
}

std::wstring windowText(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, static_cast<int>(std::size(text)));
  return text;
}

std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

// The device list is what sets the panel apart from a message box.
bool isPanel(HWND window) {
  return isDialog(window) && GetDlgItem(window, IDC_DEVICE_LIST) != nullptr;
}

std::wstring widen(const std::string& text) {
  // The conversion call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures and the second fills. The explicit length means no terminator is
  // counted: a two-byte "é" gives 1 character.
  const int chars =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(chars), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), chars);
  return wide;
}

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Measured in bytes before filling, as in widen; one wide character can need several UTF-8
  // bytes.
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace wine_harness
