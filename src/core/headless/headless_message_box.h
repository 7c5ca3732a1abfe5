// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// Message boxes on the native build: there is nobody to click OK, so each
// message is recorded (for tests) and written to the error stream (for a
// person running a native host).
#pragma once

#include <string>
#include <vector>

namespace core::headless {

// The messages shown since the module was loaded or the last clear, oldest
// first. Kept here, beside the plug-in's record rather than in it, so the
// shipped record holds nothing for tests; a test that makes the plug-in
// fresh clears these too. Host's thread only.
const std::vector<std::string>& messageBoxes();
void clearMessageBoxes();

}  // namespace core::headless
