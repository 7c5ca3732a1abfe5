// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Message boxes as a user meets them: found among the top-level windows of
// a process, read, and dismissed with their OK button. The scenario harness
// watches its own process with it; brastovina_box_watch watches a host
// program it runs.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace wine_harness {

// A modal message box as the watcher found it.
struct MessageBoxSeen {
  std::string caption;
  std::string text;
  bool has_owner = false;
  bool only_ok_button = false;
  bool error_icon = false;  // known for boxes of this process only, else false
  bool topmost = false;     // above every window that is not topmost
  bool foreground = false;  // the foreground window once shown
};

// The top-level windows of one process.
std::vector<HWND> topLevelWindows(DWORD process_id);

// Reads and dismisses every message box among the windows it is given that
// it has not dismissed before; a box still closing is not met twice. The
// plug-in's panel is a dialog too, but no box.
class MessageBoxDismisser {
 public:
  std::vector<MessageBoxSeen> dismissNew(const std::vector<HWND>& windows);

 private:
  std::set<HWND> dismissed_;
};

std::wstring windowText(HWND window);
std::wstring className(HWND window);
bool isPanel(HWND window);

std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);

}  // namespace wine_harness
