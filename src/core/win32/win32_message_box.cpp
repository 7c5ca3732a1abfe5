// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The error message box on Windows: modal, no owner window, one OK button,
// the product's name as caption and the error icon. Owner-less on purpose:
// the panel may be hidden or not exist yet, and a host window is not ours.
// Without an owner nothing keeps it above the host: a click on a host whose
// thread waits in this call would bury it, and the host would look hung.
// So it comes to the foreground and stays topmost. MB_SYSTEMMODAL is
// MB_APPLMODAL with the topmost style, and with no owner it disables
// nothing more; it is the flag wine makes a box topmost for, where it
// ignores MB_TOPMOST.
#include <windows.h>

#include "core/message_box.h"
#include "core/tables.h"
#include "win32_text.h"

namespace core {

void showErrorBox(std::string_view text) {
  MessageBoxW(nullptr, win32::widen(text).c_str(), win32::widen(kProductName).c_str(),
              MB_OK | MB_ICONERROR | MB_SYSTEMMODAL | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace core
