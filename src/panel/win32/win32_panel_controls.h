// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel on Windows: the dialog created from template 100, each seam
// operation one Win32 call or message on one of its controls. The dialog
// procedure (win32_panel_dialog.cpp) owns the object: it attaches it to the
// window at creation and deletes it when the window is gone.
//
// Left to the platform on purpose: which notifications a control raises
// (SetDlgItemText on the edit raises EN_CHANGE inside the call; CB_SETCURSEL,
// BM_SETCHECK and TBM_SETPOS raise nothing), clamping of slider positions,
// and the reads of a control that does not exist (0).
//
// Only the Win32 files include this header.
#pragma once

#include <windows.h>

#include "panel/panel_controls.h"

namespace panel::win32 {

// Posted by wakeOwnThread; the dialog procedure answers it with
// syncWithOtherThreads.
inline constexpr UINT kWakeMessage = WM_APP + 1;

class Win32PanelControls final : public PanelControls {
 public:
  // The dialog the controls belong to; set once, when it is created.
  void attach(HWND dialog) { dialog_ = dialog; }

  void addItem(int id, const std::string& text) override;
  void selectRow(int id, int row) override;
  int selectedRow(int id) override;
  std::string text(int id) override;
  void setText(int id, const std::string& text) override;
  void limitText(int id, int chars) override;
  void setUpDownRange(int id, int lower, int upper) override;
  void setChecked(int id, bool checked) override;
  bool isChecked(int id) override;
  void setSliderMin(int id, int min) override;
  void setSliderMax(int id, int max) override;
  void setSliderRange(int id, int min, int max) override;
  void clearSliderTicks(int id) override;
  void addSliderTick(int id, int position) override;
  void setSliderPos(int id, int position) override;
  int sliderPos(int id) override;
  void enable(int id, bool enabled) override;
  void show() override;
  void hide() override;
  bool isVisible() override;
  void bringToForeground() override;
  void repaintAll() override;
  void destroy() override;
  void wakeOwnThread() override;

 private:
  LRESULT send(int id, UINT message, WPARAM wparam, LPARAM lparam);
  void placeThumbAgain(int id);

  HWND dialog_ = nullptr;
};

}  // namespace panel::win32
