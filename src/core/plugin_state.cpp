// The record itself. A function-local static would add a guard on every
// access from the worker; a plain global is initialised at load, which is
// what "fresh on every load" needs.
#include "plugin_state.h"

namespace core {

namespace {
PluginState g_state;
}

PluginState& state() { return g_state; }

void resetState() { g_state = PluginState{}; }

}  // namespace core
