// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The module's own threads runtime for the C++ runtime linked into it
// (win32_threads_runtime.cpp): what it must give back at the unload.
#pragma once

namespace extio::win32 {

// Frees the TLS indices of the runtime's keys; for the module's detach from
// a FreeLibrary, when none of its code runs any more.
void releaseThreadsRuntime();

}  // namespace extio::win32
