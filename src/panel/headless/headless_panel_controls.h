// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel on the native build: the template's controls held in memory,
// with the Win32 rules the logic depends on (see panel_controls.h) and the
// ones a user meets:
//  - a list with no selection reads -1; selecting a missing row clears the
//    selection (and the edit text of the editable list);
//  - setting the correction edit's text raises its text-changed command at
//    once; selecting, checking and positioning raise nothing;
//  - the text limit and the digits-only style bind what the user types, not
//    what the logic writes;
//  - slider positions stay within the range, the default range is 0..100;
//  - the up-down steps from its buddy's number when that is a whole number
//    inside its range (blank is 0), else from its own last position, and
//    writes nothing at an end of its range;
//  - a disabled control takes no user action;
//  - destroy runs the destruction handler and the object is gone;
//  - the panel's thread is the one that created it.
// Where this and the Win32 panel disagree, this one is wrong.
//
// The user* calls act as a user does: they change the control and send the
// commands and scroll reports the real control sends, in the same order.
//
// It also keeps what a test needs and no Win32 panel has: a log of the calls
// the logic makes through the seam, and a way to make the next creation
// fail.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "panel/panel_controls.h"

namespace panel::headless {

class HeadlessPanelControls final : public PanelControls {
 public:
  HeadlessPanelControls();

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

  // What a user does. Each answers false when the control takes no action
  // (it does not exist or is disabled).
  bool userSelect(int id, int row);
  bool userClick(int id);
  bool userType(int id, const std::string& text);  // replaces the whole text
  bool userStepUpDown(int steps);                  // arrows of IDC_CORRECTION_UPDOWN: + up, - down
  bool userScroll(int id, int request, int position);
  bool userLine(int id, int request);  // kLineUp / kLineDown by the slider's line size
  void userClose();

  // What the panel's thread does when it next dispatches messages: applies
  // the changes other threads posted (any_thread_panel.h). A user's action does
  // it too, after its commands, as the Win32 dialog does.
  void dispatchMessages();

  // What a test reads beyond the seam.
  const std::vector<std::string>& items(int id) const;
  bool isEnabled(int id) const;
  int sliderMin(int id) const;
  int sliderMax(int id) const;
  const std::vector<int>& sliderTicks(int id) const;
  int textWrites(int id) const;  // setText calls by the logic
  int repaints() const { return repaints_; }
  bool isForeground() const { return foreground_; }

  // The calls the logic made through the seam since startCallLog, oldest
  // first: "operation(id)", "enable(id, on)" or "enable(id, off)", and the
  // bare operation for the panel-wide ones ("show", "repaintAll"). What a
  // user* call does to the control itself is not logged, what the logic
  // does in answer is. Nothing is logged before startCallLog, so a long run
  // that never asks keeps nothing. Panel's thread only.
  void startCallLog();
  const std::vector<std::string>& callLog() const { return call_log_; }

  // Makes the next createPanel fail, as when the host has not registered the
  // common controls the template uses; clearCreationFailure takes that back,
  // for a test that makes the plug-in fresh. Any thread.
  static void failNextCreation();
  static void clearCreationFailure();

  // The panel the plug-in holds, none before OpenHW, after CloseHW and when
  // its creation failed.
  static HeadlessPanelControls* current();

 private:
  struct Control {
    std::vector<std::string> items;
    int selected = -1;
    std::string text;
    int text_limit = 30000;
    int text_writes = 0;
    bool checked = false;
    int min = 0, max = 100, pos = 0;  // sliders; up-down range in min/max too
    std::vector<int> ticks;
    bool enabled = true;
  };

  Control* find(int id);
  const Control& get(int id) const;
  Control* userControl(int id);
  void note(const char* operation, int id);
  void note(std::string call);
  void select(Control& c, int id, int row);
  void changeText(Control& c, int id, const std::string& text);  // raises what the control raises
  void command(int id, int code);
  void scroll(int id, int request);

  std::map<int, Control> controls_;
  bool visible_ = true;
  bool foreground_ = false;
  int repaints_ = 0;
  bool logging_calls_ = false;
  std::vector<std::string> call_log_;
};

}  // namespace panel::headless
