// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The panel as the entry points see it, from any thread.
//
// A window belongs to the thread that created it (the one that called
// OpenHW: the panel's thread), and a call from another thread that reads or
// writes one of its controls waits until that thread dispatches messages.
// A host whose UI thread is waiting for that other thread (in StopHW for the
// worker inside the data callback, or in a join of one of its own threads)
// would wait for ever. So on the panel's thread every call goes straight to
// the controls, and on any other thread no call ever waits for it:
//  - reads answer from a copy of the live values, which the panel's thread
//    takes again after every command and scroll report it handles (what the
//    user did) and after applying other threads' changes;
//  - writes change that copy at once and are posted to the panel's thread,
//    which applies them in order (the latest one of a kind per control) when
//    it next dispatches messages, or first thing in its own next call here.
// The copy holds every control of the panel's template whose value other
// threads read, chosen by the control's class, so a control added to the
// template is copied as the others of its class are.
// Without a panel, and once another thread has asked for its destruction,
// every call answers as the stand-in does (no_panel.h).
#pragma once

#include "panel_controls.h"

namespace panel {

PanelControls& anyThreadPanel();

// On the panel's thread: the panel once its creation has returned, and its
// end (from its destruction handler).
void attachPanel(PanelControls* panel);
void detachPanel();

// Whether a panel is attached and not on its way out; any thread.
bool hasPanel();

}  // namespace panel
