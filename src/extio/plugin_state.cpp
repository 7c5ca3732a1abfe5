// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The record itself, put together here because only the top layer knows
// every part; each subsystem reaches its own part through its accessor and
// no other. A function-local static would add a guard on every access from
// the worker; a plain global is initialised at load, which is what "fresh on
// every load" needs.
//
// The plug-in's locks, each owned by one part, and the only orders in which
// one is taken while another is held (outer first):
//
// clang-format off
//   part    lock                          guards                                 takes inside
//   stream  StreamState::lock             the phase, the stream's thread ids     the dongle lock
//   stream  StreamState::wake_mutex       the stop flag, what the watchdog       none
//                                         watches; the worker's and the
//                                         watchdog's sleeps
//   panel   PanelState::gains_lock        the gain list, the current gain        the dongle lock,
//                                                                                AnyThreadPanelState::mutex
//   panel   PanelState::lock_label_mutex  the order of the lock label's writes   AnyThreadPanelState::mutex
//   panel   AnyThreadPanelState::mutex    the live copy, the posted changes      none
//   dongle  DongleState::lock             every driver call but the read loop    the handle lock
//                                         and its cancel; the record of what
//                                         was asked
//   dongle  DongleState::handle_lock      the handle's lifetime, for the cancel  none
// clang-format on
//
// None is held while the host is called, while a thread waits for another
// (a stop for the worker, a wait for the phase releases the stream's lock),
// or while the panel's thread is sent to. The cancel, marking the dongle
// lost and the watchdog's rate never wait for the dongle lock, so a driver
// call that hangs holds up only the calls that need the driver.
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
