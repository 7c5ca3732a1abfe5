// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's dialog procedure and its creation. The procedure only decodes
// each message and calls the portable handler of panel_dialog.h; one small
// function per message, the switch holds no logic.
//
// Ownership of the Win32PanelControls object: createPanel makes it and lends
// it through the creation parameter; WM_INITDIALOG takes it onto the window
// (GWLP_USERDATA) and WM_NCDESTROY deletes it. If the dialog cannot be made
// (the host has not registered the common-control classes the template
// uses) WM_INITDIALOG never comes and createPanel deletes it again.
//
// No C++ exception may unwind through the window manager's frames, so the
// procedure stops any at its own border and answers "not handled".
#include <windows.h>
#include <windowsx.h>

#include <memory>

#include "core/win32/win32_module.h"
#include "panel/panel_dialog.h"
#include "win32_panel_controls.h"
#include "win32_panel_dialog.h"

namespace panel {

namespace win32 {

namespace {

// The lock indicator's backgrounds: made on the first message the panel
// receives in the life of the module, deleted when the module is unloaded.
HBRUSH g_red_brush = nullptr;
HBRUSH g_green_brush = nullptr;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);

void createLockBrushesOnce() {
  if (g_red_brush) return;
  g_red_brush = CreateSolidBrush(kRed);
  g_green_brush = CreateSolidBrush(kGreen);
}

}  // namespace

void deleteLockBrushes() {
  if (g_red_brush) DeleteObject(g_red_brush);
  if (g_green_brush) DeleteObject(g_green_brush);
  g_red_brush = nullptr;
  g_green_brush = nullptr;
}

namespace {

Win32PanelControls* controlsOf(HWND dialog) {
  return reinterpret_cast<Win32PanelControls*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
}

// The answer of a message whose result is "processed".
INT_PTR handled(HWND dialog, UINT message, bool was_handled) {
  return was_handled ? SetDlgMsgResult(dialog, message, 0) : FALSE;
}

int controlId(LPARAM control) { return GetDlgCtrlID(reinterpret_cast<HWND>(control)); }

INT_PTR onInitDialog(HWND dialog, LPARAM creation_parameter) {
  auto* lent = reinterpret_cast<std::unique_ptr<Win32PanelControls>*>(creation_parameter);
  Win32PanelControls* controls = lent->release();
  controls->attach(dialog);
  // Stored before the start-up: the start-up's own text writes come back
  // here as commands at once.
  SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controls));
  panel::onInitDialog(*controls);
  return TRUE;  // the dialog manager gives the focus to the first tab stop
}

INT_PTR onClose(HWND dialog, Win32PanelControls& controls) {
  panel::onClose(controls);
  return handled(dialog, WM_CLOSE, true);
}

INT_PTR onDestroy(HWND dialog) {
  panel::onDestroy();
  return handled(dialog, WM_DESTROY, true);
}

INT_PTR onNcDestroy(HWND dialog, Win32PanelControls* controls) {
  SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
  delete controls;
  return FALSE;  // the default handling goes on
}

// What the user changed is copied for the other threads after each command
// and scroll report.
INT_PTR onCommand(HWND dialog, Win32PanelControls& controls, WPARAM wparam) {
  const bool was_handled = panel::onCommand(controls, LOWORD(wparam), HIWORD(wparam));
  panel::syncWithOtherThreads(controls);
  return handled(dialog, WM_COMMAND, was_handled);
}

INT_PTR onVScroll(HWND dialog, Win32PanelControls& controls, WPARAM wparam, LPARAM lparam) {
  // A report from the dialog's own scroll bar has no control: id 0, no handler.
  const int id = lparam ? controlId(lparam) : 0;
  const bool was_handled = panel::onVScroll(controls, id, LOWORD(wparam));
  panel::syncWithOtherThreads(controls);
  return handled(dialog, WM_VSCROLL, was_handled);
}

INT_PTR onWake(Win32PanelControls& controls) {
  panel::syncWithOtherThreads(controls);
  return TRUE;
}

INT_PTR onCtlColorStatic(WPARAM device_context, LPARAM control) {
  // The colour messages answer with the brush itself, not through the
  // message result.
  const auto dc = reinterpret_cast<HDC>(device_context);
  switch (panel::onCtlColorStatic(controlId(control))) {
    case StaticColour::kRed: SetBkColor(dc, kRed); return reinterpret_cast<INT_PTR>(g_red_brush);
    case StaticColour::kGreen:
      SetBkColor(dc, kGreen);
      return reinterpret_cast<INT_PTR>(g_green_brush);
    case StaticColour::kDefault: break;
  }
  return FALSE;
}

INT_PTR dispatch(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) return onInitDialog(dialog, lparam);
  // Before WM_INITDIALOG (the font, the controls' creation) and after
  // WM_NCDESTROY there is nothing of ours on the window.
  Win32PanelControls* controls = controlsOf(dialog);
  if (!controls) return FALSE;
  switch (message) {
    case WM_CLOSE: return onClose(dialog, *controls);
    case WM_DESTROY: return onDestroy(dialog);
    case WM_NCDESTROY: return onNcDestroy(dialog, controls);
    case WM_COMMAND: return onCommand(dialog, *controls, wparam);
    case WM_VSCROLL: return onVScroll(dialog, *controls, wparam, lparam);
    case WM_CTLCOLORSTATIC: return onCtlColorStatic(wparam, lparam);
    case kWakeMessage: return onWake(*controls);
    default: return FALSE;
  }
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  try {
    createLockBrushesOnce();
    return dispatch(dialog, message, wparam, lparam);
  } catch (...) {
    return FALSE;
  }
}

}  // namespace

}  // namespace win32

PanelControls* createPanel() {
  auto controls = std::make_unique<win32::Win32PanelControls>();
  win32::Win32PanelControls* panel = controls.get();
  const HWND dialog =
      CreateDialogParamW(core::win32::moduleInstance(), MAKEINTRESOURCEW(IDD_PANEL), nullptr,
                         win32::dialogProcedure, reinterpret_cast<LPARAM>(&controls));
  return dialog ? panel : nullptr;
}

}  // namespace panel
