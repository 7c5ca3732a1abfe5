// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
#include "no_panel.h"

namespace panel {

namespace {

// Its answers match the fallbacks that current_panel.cpp passes to valueOr; change both together.
class NoPanel final : public PanelControls {
 public:
  void addItem(int, const std::string&) override {}
  void selectRow(int, int) override {}
  int selectedRow(int) override { return 0; }
  std::string text(int) override { return {}; }
  void setText(int, const std::string&) override {}
  void limitText(int, int) override {}
  void setUpDownRange(int, int, int) override {}
  void setChecked(int, bool) override {}
  bool isChecked(int) override { return false; }
  void setSliderMin(int, int) override {}
  void setSliderMax(int, int) override {}
  void setSliderRange(int, int, int) override {}
  void clearSliderTicks(int) override {}
  void addSliderTick(int, int) override {}
  void setSliderPos(int, int) override {}
  int sliderPos(int) override { return 0; }
  void enable(int, bool) override {}
  void show() override {}
  void hide() override {}
  bool isVisible() override { return false; }
  void bringToForeground() override {}
  void repaintAll() override {}
  void destroy() override {}
};

// At namespace scope: a function-local static would take the runtime's
// guard on its first call, on a host thread.
NoPanel g_no_panel;

}  // namespace

PanelControls& noPanel() { return g_no_panel; }

}  // namespace panel
