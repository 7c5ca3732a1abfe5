// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The control operations as Win32 messages; texts cross as UTF-8 and are
// UTF-16 on the window side.
#include "win32_panel_controls.h"

#include <commctrl.h>

#include "core/win32/win32_text.h"

namespace panel::win32 {

LRESULT Win32PanelControls::send(int id, UINT message, WPARAM wparam, LPARAM lparam) {
  return SendDlgItemMessageW(dialog_, id, message, wparam, lparam);
}

void Win32PanelControls::addItem(int id, const std::string& text) {
  const std::wstring item = core::win32::widen(text);
  send(id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void Win32PanelControls::selectRow(int id, int row) {
  send(id, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
}

int Win32PanelControls::selectedRow(int id) {
  return static_cast<int>(send(id, CB_GETCURSEL, 0, 0));
}

std::string Win32PanelControls::text(int id) {
  // A drop-down list answers with its selected row, an edit with its text.
  const HWND control = GetDlgItem(dialog_, id);
  const int chars = GetWindowTextLengthW(control);
  if (chars <= 0) return {};
  std::wstring text(static_cast<std::size_t>(chars) + 1, L'\0');
  const UINT copied = GetDlgItemTextW(dialog_, id, text.data(), chars + 1);
  text.resize(copied);
  return core::win32::narrow(text);
}

void Win32PanelControls::setText(int id, const std::string& text) {
  SetDlgItemTextW(dialog_, id, core::win32::widen(text).c_str());
}

void Win32PanelControls::limitText(int id, int chars) {
  send(id, EM_LIMITTEXT, static_cast<WPARAM>(chars), 0);
}

void Win32PanelControls::setUpDownRange(int id, int lower, int upper) {
  send(id, UDM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
}

void Win32PanelControls::setChecked(int id, bool checked) {
  send(id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool Win32PanelControls::isChecked(int id) { return send(id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void Win32PanelControls::setSliderMin(int id, int min) {
  send(id, TBM_SETRANGEMIN, TRUE, static_cast<LPARAM>(min));
  placeThumbAgain(id);
}

void Win32PanelControls::setSliderMax(int id, int max) {
  send(id, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(max));
  placeThumbAgain(id);
}

// Wine's trackbar places its thumb anew only when the position changes, so a
// new minimum or maximum that leaves the position where it was leaves the
// thumb drawn where the old range put it (a user grabbing it there would jump
// the gain). Moving the position away and back places it; TBM_SETPOS sends
// no scroll report, so the logic sees nothing of it.
void Win32PanelControls::placeThumbAgain(int id) {
  const LRESULT position = send(id, TBM_GETPOS, 0, 0);
  const LRESULT away = position < send(id, TBM_GETRANGEMAX, 0, 0) ? position + 1 : position - 1;
  send(id, TBM_SETPOS, FALSE, away);
  send(id, TBM_SETPOS, TRUE, position);
}

void Win32PanelControls::setSliderRange(int id, int min, int max) {
  // Both ends travel as 16-bit halves, which the trackbar reads as signed.
  send(id, TBM_SETRANGE, TRUE, MAKELPARAM(static_cast<WORD>(min), static_cast<WORD>(max)));
}

void Win32PanelControls::clearSliderTicks(int id) { send(id, TBM_CLEARTICS, FALSE, 0); }

void Win32PanelControls::addSliderTick(int id, int position) {
  send(id, TBM_SETTIC, 0, static_cast<LPARAM>(position));
}

void Win32PanelControls::setSliderPos(int id, int position) {
  send(id, TBM_SETPOS, TRUE, static_cast<LPARAM>(position));
}

int Win32PanelControls::sliderPos(int id) { return static_cast<int>(send(id, TBM_GETPOS, 0, 0)); }

void Win32PanelControls::enable(int id, bool enabled) {
  EnableWindow(GetDlgItem(dialog_, id), enabled ? TRUE : FALSE);
}

// Shown without activating it: showing alone leaves the foreground where it
// was (SwitchGUI); bringToForeground is the separate step (ShowGUI).
void Win32PanelControls::show() { ShowWindow(dialog_, SW_SHOWNA); }

void Win32PanelControls::hide() { ShowWindow(dialog_, SW_HIDE); }

bool Win32PanelControls::isVisible() { return IsWindowVisible(dialog_) != FALSE; }

void Win32PanelControls::bringToForeground() { SetForegroundWindow(dialog_); }

void Win32PanelControls::repaintAll() {
  // The children too: the lock label's colour is asked for when it paints.
  RedrawWindow(dialog_, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Posted, never sent: the caller must not wait for the panel's thread.
void Win32PanelControls::wakeOwnThread() { PostMessageW(dialog_, kWakeMessage, 0, 0); }

void Win32PanelControls::destroy() {
  // The window's destruction deletes this object: nothing of it may be used
  // after the call.
  DestroyWindow(dialog_);
}

}  // namespace panel::win32
