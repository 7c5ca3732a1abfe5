// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The control panel as the logic sees it: one operation per platform
// operation on a control of the dialog (by its id from panel_resource.h) or
// on the dialog as a whole. Rules (clamps, orders, what to notify) live in
// the callers, never here.
//
// Platform behaviour both implementations keep, because the logic relies on
// it:
//  - setText on the correction edit raises its text-changed notification at
//    once, inside the call, as typing does; selecting a row, checking a box
//    or positioning a slider raises nothing.
//  - selectedRow reads -1 when no row is selected; selecting a row that does
//    not exist leaves none selected.
//  - selecting a row of the editable sample-rate list also shows that row's
//    text in its edit field.
//  - slider positions are kept inside the slider's range.
// All calls come on the thread that created the panel (any_thread_panel.h
// keeps other threads' calls off it), except wakeOwnThread.
#pragma once

#include <string>

#include "panel_resource.h"

namespace panel {

// Codes that come with a command from a control; the values are the
// platform's own.
inline constexpr int kButtonClicked = 0;
inline constexpr int kSelectionChanged = 1;  // lists
inline constexpr int kEditUpdate = 6;        // edit field of the sample-rate list
inline constexpr int kTextChanged = 0x300;   // correction edit

// Scroll requests that come with a slider's report.
inline constexpr int kLineUp = 0;
inline constexpr int kLineDown = 1;
inline constexpr int kPageUp = 2;
inline constexpr int kPageDown = 3;
inline constexpr int kThumbPosition = 4;
inline constexpr int kThumbTrack = 5;
inline constexpr int kTop = 6;
inline constexpr int kBottom = 7;
inline constexpr int kEndScroll = 8;

class PanelControls {
 public:
  virtual ~PanelControls() = default;

  // Lists: IDC_DEVICE_LIST, IDC_DIRECT_SAMPLING_LIST, IDC_SAMPLE_RATE_LIST,
  // IDC_BUFFER_SIZE_LIST, IDC_IF_MODE_LIST.
  virtual void addItem(int id, const std::string& text) = 0;
  virtual void selectRow(int id, int row) = 0;
  virtual int selectedRow(int id) = 0;

  // Texts: the editable list IDC_SAMPLE_RATE_LIST, the edit IDC_CORRECTION_EDIT
  // and the labels.
  virtual std::string text(int id) = 0;
  virtual void setText(int id, const std::string& text) = 0;
  virtual void limitText(int id, int chars) = 0;  // what the user may type

  virtual void setUpDownRange(int id, int lower, int upper) = 0;

  virtual void setChecked(int id, bool checked) = 0;
  virtual bool isChecked(int id) = 0;

  // Sliders: IDC_GAIN_SLIDER, IDC_IF_SLIDER. Each call that changes the
  // range or the position redraws the slider; clearing the ticks does not.
  virtual void setSliderMin(int id, int min) = 0;
  virtual void setSliderMax(int id, int max) = 0;
  virtual void setSliderRange(int id, int min, int max) = 0;
  virtual void clearSliderTicks(int id) = 0;
  virtual void addSliderTick(int id, int position) = 0;
  virtual void setSliderPos(int id, int position) = 0;
  virtual int sliderPos(int id) = 0;

  virtual void enable(int id, bool enabled) = 0;

  // The dialog as a whole.
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() = 0;
  virtual void bringToForeground() = 0;
  virtual void repaintAll() = 0;  // invalidate everything, background included, and paint now
  // Destroys the dialog; its destruction runs panel::onDestroy, and the
  // object is gone when the call returns.
  virtual void destroy() = 0;

  // Makes the panel's own thread call syncWithOtherThreads (panel_dialog.h)
  // when it next dispatches messages, without waiting for it; any thread.
  // Nothing to do where nothing else dispatches (the headless panel).
  virtual void wakeOwnThread() {}
};

// Creates the panel from its template, with no owner, hidden or not as the
// template says (visible). panel::onInitDialog runs inside the call, on the
// new dialog. Returns nothing when the platform cannot create it (for
// example when the host has not registered the common controls).
PanelControls* createPanel();

}  // namespace panel
