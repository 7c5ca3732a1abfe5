// The record itself, put together here because only the top layer knows
// every part; each subsystem reaches its own part through its accessor and
// no other. A function-local static would add a guard on every access from
// the worker; a plain global is initialised at load, which is what "fresh on
// every load" needs.
#include "plugin_state.h"

#include <new>

#include "core/plugin_state.h"
#include "dongle/dongle_state.h"

namespace {

struct PluginState {
  core::PluginState core;
  dongle::DongleState dongle;
};

PluginState g_state;

}  // namespace

core::PluginState& core::state() { return g_state.core; }
dongle::DongleState& dongle::state() { return g_state.dongle; }

namespace extio {

void resetPlugin() {
  g_state.~PluginState();
  new (&g_state) PluginState();
}

}  // namespace extio
