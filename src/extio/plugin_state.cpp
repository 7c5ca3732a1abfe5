// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The record itself, put together here because only the top layer knows
// every part; each subsystem reaches its own part through its accessor and
// no other. A function-local static would add a guard on every access from
// the worker; a plain global is initialised at load, which is what "fresh on
// every load" needs.
#include "plugin_state.h"

#include <new>

#include "core/plugin_state.h"
#include "dongle/dongle_state.h"
#include "panel/panel_state.h"
#include "stream/stream_state.h"

namespace {

struct PluginState {
  core::CoreState core;
  dongle::DongleState dongle;
  stream::StreamState stream;
  panel::PanelState panel;
};

PluginState g_state;

}  // namespace

core::CoreState& core::state() { return g_state.core; }
dongle::DongleState& dongle::state() { return g_state.dongle; }
stream::StreamState& stream::state() { return g_state.stream; }
panel::PanelState& panel::state() { return g_state.panel; }

namespace extio {

// The stream's stop flag is atomic and cannot be assigned, so the record is
// made anew in place.
void resetPlugin() {
  g_state.~PluginState();
  new (&g_state) PluginState();
}

}  // namespace extio
