// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// What the module's unload must give back of the panel's: the lock
// indicator's two brushes, made on the panel's first message in the life of
// the module and shared by every panel it makes.
#pragma once

namespace panel::win32 {

// Deletes the brushes; for the module's detach from a FreeLibrary, when no
// panel is left to paint with them. Calls DeleteObject and nothing else.
void deleteLockBrushes();

}  // namespace panel::win32
