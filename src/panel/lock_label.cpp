// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Threads writing at once write the label in the order they store its state
// (under the lock-label lock), so it shows the stored one. The state is
// stored before the text is written, so any paint the write brings on reads
// the new colour (the paint reads the state without the lock).
#include "lock_label.h"

#include <mutex>
#include <optional>

#include "any_thread_panel.h"
#include "panel_state.h"

namespace panel {

namespace {

const char* textOf(LockLabel label) {
  switch (label) {
    case LockLabel::kLocked: return "PLL LOCKED";
    case LockLabel::kNotLocked: return "PLL NOT LOCKED";
    case LockLabel::kDeviceLost:
    case LockLabel::kStaleLoss: return "DEVICE LOST";
  }
  return "";
}

// Shows what `next` decides from the state, if anything, and repaints the
// whole panel so the indicator's colour follows.
template <typename Next>
void relabel(Next next) {
  PanelState& s = state();
  PanelControls& panel = anyThreadPanel();
  {
    std::lock_guard<core::Mutex> lock(s.lock_label_mutex);
    const std::optional<LockLabel> label = next(s);
    if (!label) return;
    s.lock_label.store(*label);
    panel.setText(IDC_LOCK_LABEL, textOf(*label));
  }
  panel.repaintAll();
}

}  // namespace

void showTuningStatus(int32_t status) {
  relabel([status](PanelState& s) -> std::optional<LockLabel> {
    const LockLabel shown = s.lock_label.load();
    const bool tuning_shown = shown == LockLabel::kLocked || shown == LockLabel::kNotLocked;
    if ((tuning_shown && status == s.lock_status) ||
        (shown == LockLabel::kDeviceLost && status != 0))
      return std::nullopt;
    s.lock_status = status;
    return status == 0 ? LockLabel::kLocked : LockLabel::kNotLocked;
  });
}

void showDeviceLost() {
  relabel([](PanelState& s) -> std::optional<LockLabel> {
    if (s.lock_label.load() == LockLabel::kDeviceLost) return std::nullopt;
    return LockLabel::kDeviceLost;
  });
}

void forgetShownLoss() {
  PanelState& s = state();
  std::lock_guard<core::Mutex> lock(s.lock_label_mutex);
  if (s.lock_label.load() == LockLabel::kDeviceLost) s.lock_label.store(LockLabel::kStaleLoss);
}

}  // namespace panel
