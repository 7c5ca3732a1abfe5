// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Brastovinaradio authors
// The platform's modal error message: no owner window, one OK button, the
// product's name as caption and the error icon. Returns once the user has
// dismissed it. Called on the host's thread only.
#pragma once

#include <string_view>

namespace core {

void showErrorBox(std::string_view text);

inline constexpr char kNoDevicesMessage[] = "No RTL-SDR devices found";
inline constexpr char kOpenFailedMessage[] = "Couldn't open device!";
inline constexpr char kAllocationFailedMessage[] = "Couldn't allocate buffer!";

}  // namespace core
