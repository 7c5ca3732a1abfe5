// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Holder of the module instance; a plain global, set once at process attach
// before any entry point can run.
#include "win32_module.h"

namespace core::win32 {

namespace {
HINSTANCE g_module_instance = nullptr;
}

void recordModuleInstance(HINSTANCE instance) { g_module_instance = instance; }

HINSTANCE moduleInstance() { return g_module_instance; }

}  // namespace core::win32
