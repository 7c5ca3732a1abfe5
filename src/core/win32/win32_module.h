// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The module instance of the loaded DLL, which the panel needs to find its
// dialog template. Recorded by DllMain; nothing else writes it.
#pragma once

#include <windows.h>

namespace core::win32 {

void recordModuleInstance(HINSTANCE instance);
HINSTANCE moduleInstance();

}  // namespace core::win32
