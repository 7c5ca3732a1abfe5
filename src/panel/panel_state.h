// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel's part of the plug-in's record: the panel itself, its gain list
// and the gains and lock state it shows. For the panel's own code and the
// record itself. Any thread's entry points reach it, the worker's from
// inside the host's callback among them, and so do the stream's loss
// handlers on the worker and the watchdog, which write the lock label.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/sync.h"
#include "gain/tuner_gain.h"
#include "lock_label.h"
#include "panel_controls.h"
#include "panel_dialog.h"

namespace panel {

// What other threads read, as the panel's thread last saw it or as their
// own writes left it.
struct LiveCopy {
  std::map<int, int> rows;
  std::map<int, bool> checks;
  std::map<int, int> slider_positions;
  std::map<int, std::string> texts;
  bool visible = false;
};

// Kinds of write of which only the latest per control matters; the others
// (list items, ranges, ticks) keep every call, in order.
enum class PostedKind {
  kSelectRow,
  kSetText,
  kSetChecked,
  kSetSliderPos,
  kEnable,
  kVisibility,
  kForeground,
  kRepaint,
  kDestroy,
  kEvery
};

struct PostedChange {
  PostedKind kind;
  int id;
  std::function<void(PanelControls&)> apply;
};

// The entry points' side of the panel for threads other than its own
// (any_thread_panel.cpp), under `mutex`.
struct AnyThreadPanelState {
  core::Mutex mutex;
  core::ThreadId owner;
  bool destroying = false;    // another thread asked for the destruction
  bool wake_pending = false;  // a wake is on its way to the panel's thread
  LiveCopy live;
  std::deque<PostedChange> posted;
  uint64_t posts = 0;
};

struct PanelState {
  // The panel once its creation has returned; none before OpenHW, during the
  // panel's own start-up and after its destruction. Written on the panel's
  // thread under any_thread.mutex, read under it by the other threads.
  PanelControls* panel = nullptr;
  AnyThreadPanelState any_thread;
  // The application's sequences, handed over before each creation; used on
  // the panel's thread.
  DongleSetup dongle_setup{};

  // The tuner's gains, under gains_lock: the panel's thread rebuilds the
  // list (start-up, dongle switch, destruction) while the host's attenuator
  // calls read it and move the current gain on any thread.
  core::Mutex gains_lock;
  std::unique_ptr<gain::GainList> gain_list;  // from the panel's start-up to its destruction
  int32_t gain_count = 0;                     // valid entries of gain_list, 0 without one
  int32_t current_gain_tenth_db = 0;          // kept when the panel goes
  // The IfLevelTable value in force, 0 until first set; kept when the panel
  // goes. Any thread.
  std::atomic<int32_t> current_if_level{0};
  // What the lock label shows (lock_label.h): any thread writes it under
  // lock_label_mutex, which keeps the label's writes in the order of the
  // stores; the panel's thread paints the indicator from it without the lock.
  std::atomic<LockLabel> lock_label{LockLabel::kLocked};
  // The status of the last tuning shown, 0 locked; under lock_label_mutex.
  // It stays through a loss, which shows no status.
  int32_t lock_status = 0;
  core::Mutex lock_label_mutex;
};

PanelState& state();

}  // namespace panel
